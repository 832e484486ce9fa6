#pragma once
// Shared bits of the fuzz targets: a property check that stops the run, the
// Qt application some readers need, and a cursor over the raw input.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A violated property is a finding like a crash: report it and abort so the
// fuzzer keeps the input.
#define FD_FUZZ_CHECK(cond)                                                                 \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

namespace fuzz {

// Creates the application object of type App once, on the offscreen platform
// unless the caller chose one. Qt keeps argc/argv for the application's life.
template <typename App>
void startQt()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static App app(argc, argv);
}

// Takes fixed-size values off the front of the input; what is left is the payload.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    template <typename T>
    T take()
    {
        T v{};
        const std::size_t n = left_ < sizeof v ? left_ : sizeof v;
        if (n)
            std::memcpy(&v, p_, n);
        p_ += n;
        left_ -= n;
        return v;
    }

    QByteArray rest() const { return QByteArray(reinterpret_cast<const char*>(p_), qsizetype(left_)); }

    // The rest as text: UTF-16 code units (lone surrogates included) or UTF-8 bytes.
    QString restAsText(bool utf16) const
    {
        if (utf16) {
            QString s(qsizetype(left_ / 2), Qt::Uninitialized);
            std::memcpy(s.data(), p_, std::size_t(s.size()) * 2);  // the input need not be aligned
            return s;
        }
        return QString::fromUtf8(reinterpret_cast<const char*>(p_), qsizetype(left_));
    }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

} // namespace fuzz
