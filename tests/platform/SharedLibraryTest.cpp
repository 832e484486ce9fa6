/*
 * Checks that failed lookups in a shared library yield null pointers and a readable error instead
 * of a crash.
 */
#include <gtest/gtest.h>

#include "platform/SharedLibrary.h"

TEST(SharedLibrary, SaysWhatIsMissing)
{
    SharedLibrary none("libfd-no-such-library.so.9");
    // Starts non-null, so the null check proves that resolve overwrites the pointer even when the
    // library did not load.
    void (*f)() = reinterpret_cast<void (*)()>(1);
    none.resolve(f, "anything");
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(none.complete());
    EXPECT_TRUE(none.error().contains(QStringLiteral("libfd-no-such-library.so.9"))) << none.error().toStdString();

    SharedLibrary libc("libc.so.6");
    int (*abs)(int) = nullptr;
    libc.resolve(abs, "abs");
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(abs(-3), 3);
    EXPECT_TRUE(libc.complete());
    // One missing function makes complete() false although abs was found before.
    void (*missing)() = nullptr;
    libc.resolve(missing, "fd_no_such_function");
    EXPECT_EQ(missing, nullptr);
    EXPECT_FALSE(libc.complete());
    EXPECT_EQ(libc.error(), QStringLiteral("libc.so.6 has no fd_no_such_function"));
}
