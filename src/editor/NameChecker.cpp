/*
 * Checks a stop name and keeps the findings in a cache keyed by the address of the name's shared
 * text. check() answers from the cache when address and length both match; otherwise compute()
 * runs, returning one error for characters that cannot be encoded, or else gathering warnings
 * about split characters and missing glyphs. The returned reference points into the cache, so use
 * it before the next check(), which may empty it.
 */
#include "editor/NameChecker.h"

#include <QSet>

#include "core/Cp932.h"

namespace {

constexpr std::size_t kMaxCached = 4096;
constexpr int kMaxListed = 12;

// The characters once each, the first few of them.
QString listed(const QStringList& chars)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& c : chars) {
        if (seen.contains(c))
            continue;
        seen.insert(c);
        // Only a thirteenth distinct character gets here, so twelve characters with repeats are
        // listed without the ellipsis.
        if (unique.size() == kMaxListed) {
            unique << QStringLiteral("…");
            break;
        }
        unique << c;
    }
    return unique.join(u' ');
}

// The double-byte characters the display's two-byte pieces cut in two (those starting on an odd
// byte), each once, the first few of them.
QStringList splitCharacters(const QByteArray& bytes)
{
    QStringList found;
    QSet<std::uint16_t> seen;
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const bool lead = (u[i] >= 0x81 && u[i] <= 0x9F) || (u[i] >= 0xE0 && u[i] <= 0xFC);
        if (!lead || i + 1 >= n) {
            ++i;
            continue;
        }
        const std::uint16_t code = std::uint16_t(u[i] << 8 | u[i + 1]);
        // After one single-byte character, a double-byte one starts at index 1 and straddles the
        // pieces 0-1 and 2-3.
        if (i % 2 == 1 && !seen.contains(code)) {
            seen.insert(code);
            found << Cp932::decode(bytes.constData() + i, 2);
            // Collects thirteen, one over the limit, so that listed() sees there are more and adds
            // the ellipsis.
            if (found.size() > kMaxListed)
                break;
        }
        i += 2;
    }
    return found;
}

} // namespace

const std::vector<NameChecker::Finding>& NameChecker::check(const QString& name)
{
    const void* key = name.constData();
    auto it = byText_.find(key);
    if (it != byText_.end() && it->second.name.constData() == key && it->second.name.size() == name.size())
        return it->second.findings;
    // A full cache is dropped whole; names still in use are computed again at their next check.
    if (byText_.size() >= kMaxCached)
        byText_.clear();
    Entry entry{name, compute(name)};
    return byText_.insert_or_assign(key, std::move(entry)).first->second.findings;
}

std::vector<NameChecker::Finding> NameChecker::compute(const QString& name)
{
    std::vector<Finding> found;
    if (!Cp932::canEncode(name)) {
        found.push_back({true, QStringLiteral("Shift_JIS にない文字があります: %1").arg(listed(Cp932::unencodable(name)))});
        return found;
    }
    const QStringList split = splitCharacters(Cp932::encode(name));
    if (!split.isEmpty())
        found.push_back({false, QStringLiteral("表示器で2バイトずつ区切ると文字が割れます: %1").arg(listed(split))});
    const QStringList missing = coverage_.missing(name);
    if (!missing.isEmpty())
        found.push_back({false, QStringLiteral("16ドットの書体にない文字があります: %1").arg(listed(missing))});
    return found;
}
