/*
 * Runs one table of style numbers and padding flags through SeirikenCaptions::compute and compares
 * the captions it returns for the six labels. Label 1 is checked on its own because it can hold
 * either words or a number, while labels 2 to 6 are compared in a loop as optional numbers.
 */
#include "panel/SeirikenCaptions.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    int mode;
    int pad;
    const char16_t* first;            // expected caption of label 1 (nullptr: unchanged)
    bool firstIsText;
    std::array<const char16_t*, 5> rest;   // labels 2..6 (nullptr: unchanged)
};

TEST(SeirikenCaptions, TwelveStylesWithAndWithoutZeroPadding)
{
    // From style 2 on, label 1 holds words and an even style numbers the rest from 1, an odd one
    // from 2. Padding puts a full-width zero before digits but leaves words alone, as style 3
    // shows. Style -1 sets nothing, whereas 12 still gives label 1 an empty text.
    const Row rows[] = {
        {0, 0, u"１", false, {u"２", u"３", u"４", u"５", u"６"}},
        {0, 1, u"０１", false, {u"０２", u"０３", u"０４", u"０５", u"０６"}},
        {1, 0, u"０", false, {u"１", u"２", u"３", u"４", u"５"}},
        {1, 1, u"００", false, {u"０１", u"０２", u"０３", u"０４", u"０５"}},
        {2, 0, u"な し", true, {u"１", u"２", u"３", u"４", u"５"}},
        {3, 0, u"な し", true, {u"２", u"３", u"４", u"５", u"６"}},
        {3, 1, u"な し", true, {u"０２", u"０３", u"０４", u"０５", u"０６"}},
        {4, 0, u"無 券", true, {u"１", u"２", u"３", u"４", u"５"}},
        {5, 0, u"無 券", true, {u"２", u"３", u"４", u"５", u"６"}},
        {6, 0, u"券なし", true, {u"１", u"２", u"３", u"４", u"５"}},
        {7, 0, u"券なし", true, {u"２", u"３", u"４", u"５", u"６"}},
        {8, 0, u"券無し", true, {u"１", u"２", u"３", u"４", u"５"}},
        {9, 1, u"券無し", true, {u"０２", u"０３", u"０４", u"０５", u"０６"}},
        {10, 0, u"", true, {u"１", u"２", u"３", u"４", u"５"}},
        {11, 0, u"", true, {u"２", u"３", u"４", u"５", u"６"}},
        {-1, 0, nullptr, false, {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {12, 0, u"", true, {nullptr, nullptr, nullptr, nullptr, nullptr}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " pad " << r.pad);
        const SeirikenCaptions c = SeirikenCaptions::compute(std::int16_t(r.mode), std::int16_t(r.pad));
        EXPECT_EQ(c.firstIsText, r.firstIsText);
        const std::optional<QString> first = c.firstIsText ? c.firstText : c.number[1];
        if (r.first)
            EXPECT_EQ(first.value_or(QStringLiteral("<none>")), QString::fromUtf16(r.first));
        else
            EXPECT_FALSE(first.has_value());
        for (int i = 0; i < 5; ++i) {
            const auto& got = c.number[std::size_t(i + 2)];
            if (r.rest[std::size_t(i)])
                EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QString::fromUtf16(r.rest[std::size_t(i)])) << "label " << i + 2;
            else
                EXPECT_FALSE(got.has_value()) << "label " << i + 2;
        }
    }
}

} // namespace
