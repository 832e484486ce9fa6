/*
 * Turns text into black-and-white glyph bitmaps, trying an ordered list of installed faces for
 * each character. The constructor starts FreeType and the character converter, then resolve()
 * builds one list per typeface and weight from the files it finds. rasterise() passes each
 * character down its list: the character is translated into the face's own code, the face is
 * opened on first use, and the first face with a loadable glyph wins. Faces, converter and glyph
 * slots are shared state without a lock, so calls must not overlap.
 */
#include "controls/stopname/GlyphRasterizer.h"

#include <QFileInfo>
#include <QStringList>
#include <QtDebug>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>
#include <zlib.h>

#include <array>
#include <cerrno>

namespace {

const char* const kShinonomeDir = "/usr/share/fonts/X11/misc/";
const char* const kIpaGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const kIpaMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

enum class Encoding {
    Unicode,  // a face with a Unicode character map
    Jis0208,  // 16-dot kanji face indexed by the JIS X 0208 row/cell
    Jis0201,  // 8x16 face indexed by the JIS X 0201 byte
};

// One font file and face number. It is listed by resolve() with no face loaded, and open() fills
// in the rest.
struct Source {
    QString path;
    int index = 0;
    Encoding encoding = Encoding::Unicode;
    bool boldFace = false; // already bold: no smear
    FT_Face face = nullptr;
    bool opened = false;
    // FreeType reads from this memory without copying it, so it must stay unchanged until the face
    // is closed.
    std::vector<FT_Byte> inflated;  // a .gz face, decompressed once
};

// The whole of a gzip file. FreeType reads .pcf.gz itself, but inflates again
// from the start at every backward seek: each glyph cost a decompression.
std::vector<FT_Byte> gunzip(const QString& path)
{
    std::vector<FT_Byte> out;
    gzFile gz = gzopen(path.toLocal8Bit().constData(), "rb");
    if (!gz)
        return out;
    // The faces are a few MB; anything beyond 64 MB is no font of ours.
    constexpr std::size_t kMaxBytes = 64u << 20;
    FT_Byte buffer[65536];
    for (;;) {
        const int got = gzread(gz, buffer, sizeof buffer);
        if (got <= 0 || out.size() + std::size_t(got) > kMaxBytes) {
            // A read error or too much data gives an empty result rather than half a font; a plain
            // end of file (0) keeps what was read.
            if (got < 0 || out.size() + std::size_t(std::max(got, 0)) > kMaxBytes)
                out.clear();
            break;
        }
        out.insert(out.end(), buffer, buffer + got);
    }
    gzclose(gz);
    return out;
}

struct FoundFace {
    QString path;
    int index = 0;
};

// A face whose family list holds one of names. FcFontList applies no
// substitution, so an alias does not answer for the name.
FoundFace findRealFamily(const QStringList& names)
{
    FoundFace found;
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    for (const QString& name : names) {
        FcPattern* pat = FcPatternCreate();
        const QByteArray utf8 = name.toUtf8();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
        FcFontSet* fs = FcFontList(nullptr, pat, os);
        FcPatternDestroy(pat);
        if (fs) {
            for (int i = 0; i < fs->nfont && found.path.isEmpty(); ++i) {
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                    continue;
                FcPatternGetInteger(fs->fonts[i], FC_INDEX, 0, &index);
                // The string belongs to the font set, so it is copied before the set is destroyed.
                found.path = QString::fromUtf8(reinterpret_cast<const char*>(file));
                found.index = index;
            }
            FcFontSetDestroy(fs);
        }
        // The names are tried in the order given, and the first with a file ends the search.
        if (!found.path.isEmpty())
            break;
    }
    FcObjectSetDestroy(os);
    return found;
}

QString existing(const QString& path)
{
    return QFileInfo::exists(path) ? path : QString();
}

QString shinonome(const char* file)
{
    return existing(QString::fromLatin1(kShinonomeDir) + QString::fromLatin1(file));
}

// Copies the glyph out of FreeType's slot, which the next load into the same face overwrites.
GlyphBitmap bitmapOf(FT_GlyphSlot slot)
{
    GlyphBitmap g;
    const FT_Bitmap& bm = slot->bitmap;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.left = slot->bitmap_left;
    // FreeType measures bitmap_top upwards from the baseline; this turns it into rows down from
    // the em box's top edge.
    g.top = GlyphRasterizer::kBaseline - slot->bitmap_top;
    // Advances come in 1/64 pixel and are rounded to the nearest: 500 gives (500 + 32) >> 6 = 8.
    g.advance = int((slot->advance.x + 32) >> 6);
    g.ink.assign(std::size_t(g.width) * std::size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
        // Rows are stepped by pitch because they may carry padding beyond the width.
        const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            bool black = false;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                black = (row[x >> 3] >> (7 - (x & 7))) & 1;
            else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                black = row[x] == 255; // only full ink; edge grey is not black
            g.ink[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] = black ? 1 : 0;
        }
    }
    return g;
}

// Makes a bold glyph by inking the dot to the right of every black one: 1001 becomes 11011. The
// bitmap grows by a column but the advance stays, so the spacing of the text does not change.
GlyphBitmap smeared(const GlyphBitmap& g)
{
    if (g.width == 0)
        return g;
    GlyphBitmap b = g;
    b.width = g.width + 1;
    b.ink.assign(std::size_t(b.width) * std::size_t(b.height), 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const bool here = x < g.width && g.at(x, y);
            const bool left = x > 0 && g.at(x - 1, y);
            b.ink[std::size_t(y) * std::size_t(b.width) + std::size_t(x)] = (here || left) ? 1 : 0;
        }
    return b;
}

} // namespace

// Holds the FreeType and iconv handles with the faces found. resolve() must fill sources before
// glyph() is used, and the chains refer to sources by position, so entries must not be removed or
// reordered.
struct GlyphRasterizer::Impl {
    FT_Library library = nullptr;
    iconv_t toEuc = iconv_t(-1);
    std::vector<Source> sources;
    // chains[typeface][bold]: indices into sources, tried in order.
    std::array<std::array<std::vector<int>, 2>, 2> chains;
    QString resolution;

    ~Impl()
    {
        // Faces go before the library that owns them. The inflated font data is still alive here,
        // since members are destroyed after this body.
        for (Source& s : sources)
            if (s.face)
                FT_Done_Face(s.face);
        if (library)
            FT_Done_FreeType(library);
        if (toEuc != iconv_t(-1))
            iconv_close(toEuc);
    }

    // Returns the position of a source, or -1 for an empty path, which push() then ignores; a
    // missing file thus simply leaves no entry in a chain.
    int addSource(const QString& path, int index, Encoding enc, bool boldFace)
    {
        if (path.isEmpty())
            return -1;
        // A file wanted by both typefaces is listed once, so it is opened and inflated once.
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (sources[i].path == path && sources[i].index == index)
                return int(i);
        Source s;
        s.path = path;
        s.index = index;
        s.encoding = enc;
        s.boldFace = boldFace;
        sources.push_back(s);
        return int(sources.size() - 1);
    }

    static void push(std::vector<int>& chain, int source)
    {
        if (source >= 0)
            chain.push_back(source);
    }

    // Builds the four chains from what is installed: the MS face if there is one, otherwise the
    // 16-dot bitmap faces, and the IPA outline face last in each. Files are only looked up here,
    // not opened.
    void resolve()
    {
        const FoundFace msGothic = findRealFamily({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic")});
        const FoundFace msMincho = findRealFamily({QStringLiteral("ＭＳ 明朝"), QStringLiteral("MS Mincho")});
        const int ipaGothic = addSource(existing(QString::fromLatin1(kIpaGothicFile)), 0, Encoding::Unicode, false);
        const int ipaMincho = addSource(existing(QString::fromLatin1(kIpaMinchoFile)), 0, Encoding::Unicode, false);
        const int half = addSource(shinonome("shnm8x16r.pcf.gz"), 0, Encoding::Jis0201, false);

        auto& gothic = chains[int(DotTypeface::Gothic)];
        auto& mincho = chains[int(DotTypeface::Mincho)];
        if (!msGothic.path.isEmpty()) {
            // The same source serves both weights; as it is not marked bold, glyph() smears it for
            // bold text.
            const int ms = addSource(msGothic.path, msGothic.index, Encoding::Unicode, false);
            push(gothic[0], ms);
            push(gothic[1], ms);
        } else {
            // Kanji and half-width faces stand side by side in a chain, because each covers
            // characters the other cannot encode.
            push(gothic[0], addSource(shinonome("shnmk16.pcf.gz"), 0, Encoding::Jis0208, false));
            push(gothic[0], half);
            push(gothic[1], addSource(shinonome("shnmk16b.pcf.gz"), 0, Encoding::Jis0208, true));
            push(gothic[1], addSource(shinonome("shnm8x16rb.pcf.gz"), 0, Encoding::Jis0201, true));
        }
        if (!msMincho.path.isEmpty()) {
            const int ms = addSource(msMincho.path, msMincho.index, Encoding::Unicode, false);
            push(mincho[0], ms);
            push(mincho[1], ms);
        } else {
            const int min = addSource(shinonome("shnmk16min.pcf.gz"), 0, Encoding::Jis0208, false);
            push(mincho[0], min);
            push(mincho[0], half);
            // The drawn bold face where it is installed; the regular one smeared otherwise.
            const int minBold = addSource(shinonome("shnmk16minb.pcf.gz"), 0, Encoding::Jis0208, true);
            // If neither face is installed this pushes -1, which adds nothing.
            push(mincho[1], minBold >= 0 ? minBold : min);
            const int halfBold = addSource(shinonome("shnm8x16rb.pcf.gz"), 0, Encoding::Jis0201, true);
            push(mincho[1], halfBold >= 0 ? halfBold : half);
        }
        for (int b = 0; b < 2; ++b) {
            push(gothic[std::size_t(b)], ipaGothic);
            push(mincho[std::size_t(b)], ipaMincho);
        }

        // Lists a chain's files in the order they are tried, marking those whose bold has to be
        // smeared.
        auto describe = [this](const std::vector<int>& chain, bool bold) {
            QStringList files;
            for (int i : chain) {
                const Source& s = sources[std::size_t(i)];
                QString file = s.index ? QStringLiteral("%1#%2").arg(s.path).arg(s.index) : s.path;
                if (bold && !s.boldFace)
                    file += QStringLiteral(" (smeared)");
                files << file;
            }
            return files.isEmpty() ? QStringLiteral("(no face found)") : files.join(QStringLiteral(", "));
        };
        resolution = QStringLiteral("ＭＳ ゴシック → %1; bold → %2\nＭＳ 明朝 → %3; bold → %4")
                         .arg(describe(gothic[0], false), describe(gothic[1], true), describe(mincho[0], false),
                              describe(mincho[1], true));
    }

    // Opens a source's face on first use and hands back the same one afterwards, or null if it
    // could not be opened.
    FT_Face open(Source& s)
    {
        if (s.opened)
            return s.face;
        // Set before the attempt, so a face that fails is not tried again for each character and
        // is reported once.
        s.opened = true;
        if (s.path.endsWith(QLatin1String(".gz")))
            s.inflated = gunzip(s.path);
        // Inflated data is used where there is any; if decompression gave nothing, FreeType gets
        // the file itself.
        const FT_Error error = !library ? FT_Err_Invalid_Library_Handle
                               : !s.inflated.empty()
                                   ? FT_New_Memory_Face(library, s.inflated.data(), FT_Long(s.inflated.size()), s.index, &s.face)
                                   : FT_New_Face(library, s.path.toLocal8Bit().constData(), s.index, &s.face);
        if (error != 0) {
            s.face = nullptr;
            qWarning().noquote() << "stop-name display: cannot open face" << s.path;
            return nullptr;
        }
        FT_Face f = s.face;
        if (s.encoding == Encoding::Unicode) {
            FT_Select_Charmap(f, FT_ENCODING_UNICODE);
        } else if (f->num_charmaps > 0) {
            // The bitmap faces carry one map, indexed by their JIS code.
            FT_Set_Charmap(f, f->charmaps[0]);
        }
        // Outline faces are scaled to the em size. Bitmap faces have fixed sizes, so one of the
        // right height is selected, or the first if none matches.
        if (FT_IS_SCALABLE(f)) {
            FT_Set_Pixel_Sizes(f, 0, kEmPixels);
        } else if (f->num_fixed_sizes > 0) {
            int best = 0;
            for (int i = 0; i < f->num_fixed_sizes; ++i)
                if (f->available_sizes[i].height == kEmPixels)
                    best = i;
            FT_Select_Size(f, best);
        }
        return f;
    }

    // The EUC-JP form of one character; empty when it has none.
    QByteArray euc(char32_t u)
    {
        if (toEuc == iconv_t(-1))
            return {};
        // Returns the converter to its starting state, so a character that failed earlier cannot
        // affect this one.
        iconv(toEuc, nullptr, nullptr, nullptr, nullptr);
        // The bytes are laid out lowest first to match UTF-32LE whatever the machine's own byte
        // order.
        unsigned char in[4] = {static_cast<unsigned char>(u & 0xFF), static_cast<unsigned char>((u >> 8) & 0xFF),
                               static_cast<unsigned char>((u >> 16) & 0xFF), static_cast<unsigned char>(u >> 24)};
        char out[8];
        char* inp = reinterpret_cast<char*>(in);
        char* outp = out;
        size_t inLeft = sizeof in, outLeft = sizeof out;
        // A character without an EUC form ends here; the empty result makes the JIS faces pass it
        // over, while Unicode faces can still draw it.
        if (iconv(toEuc, &inp, &inLeft, &outp, &outLeft) == size_t(-1))
            return {};
        return QByteArray(out, int(outp - out));
    }

    // Translates a character into the code its face is indexed by, or returns false when that kind
    // of face cannot hold it. `u` serves Unicode faces and `e`, its EUC form, the JIS ones.
    static bool codeIn(Encoding enc, char32_t u, const QByteArray& e, FT_ULong& code)
    {
        switch (enc) {
        case Encoding::Unicode:
            code = u;
            return true;
        case Encoding::Jis0208:
            // Two bytes starting at 0xA1 or above are JIS X 0208; this keeps out half-width kana,
            // which start with 0x8E, and three-byte forms.
            if (e.size() == 2 && static_cast<unsigned char>(e[0]) >= 0xA1) {
                // Clearing the high bits gives the JIS code: A4 A2 becomes 0x2422.
                code = ((FT_ULong(static_cast<unsigned char>(e[0])) & 0x7F) << 8) |
                       (FT_ULong(static_cast<unsigned char>(e[1])) & 0x7F);
                return true;
            }
            return false;
        case Encoding::Jis0201:
            if (e.size() == 1 && static_cast<unsigned char>(e[0]) < 0x80) {
                code = static_cast<unsigned char>(e[0]);
                return true;
            }
            if (e.size() == 2 && static_cast<unsigned char>(e[0]) == 0x8E) { // half-width kana
                // The byte after 0x8E already is the JIS X 0201 code: 8E B1 gives 0xB1.
                code = static_cast<unsigned char>(e[1]);
                return true;
            }
            return false;
        }
        return false;
    }

    // Tries the chain until a face yields the character. A code the face cannot express, a face
    // that will not open, a missing glyph and a failed load all lead to the next source.
    GlyphBitmap glyph(char32_t u, const std::vector<int>& chain, bool bold)
    {
        const QByteArray e = euc(u);
        for (int i : chain) {
            Source& s = sources[std::size_t(i)];
            FT_ULong code = 0;
            if (!codeIn(s.encoding, u, e, code))
                continue;
            FT_Face f = open(s);
            if (!f)
                continue;
            const FT_UInt gi = FT_Get_Char_Index(f, code);
            // Index 0 is the face's "missing" glyph; accepting it would draw a box instead of
            // trying the next face.
            if (gi == 0 || FT_Load_Glyph(f, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
                continue;
            GlyphBitmap g = bitmapOf(f->glyph);
            return (bold && !s.boldFace) ? smeared(g) : g;
        }
        GlyphBitmap none;
        // With no glyph anywhere, an inkless one still moves the pen: half an em for ASCII and
        // half-width kana (U+FF61 to U+FF9F), a full em otherwise, so later characters keep their
        // places.
        const bool halfWidth = u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F);
        none.advance = halfWidth ? kEmPixels / 2 : kEmPixels;
        return none;
    }
};

GlyphRasterizer::GlyphRasterizer() : d(std::make_unique<Impl>())
{
    if (FT_Init_FreeType(&d->library) != 0) {
        // A null library is what open() and the destructor test, so failure here leads to empty
        // glyphs and not to a crash.
        d->library = nullptr;
        qWarning() << "stop-name display: FreeType did not start; names will be blank";
    }
    d->toEuc = iconv_open("EUC-JP-MS", "UTF-32LE");
    // Not every iconv knows the first name, so plain EUC-JP is the fallback. If both fail, euc()
    // returns nothing and only Unicode faces can be used.
    if (d->toEuc == iconv_t(-1))
        d->toEuc = iconv_open("EUC-JP", "UTF-32LE");
    d->resolve();
    qInfo().noquote() << "stop-name faces:" << d->resolution;
}

GlyphRasterizer::~GlyphRasterizer() = default;

std::vector<GlyphBitmap> GlyphRasterizer::rasterise(const QString& text, DotTypeface face, bool bold)
{
    std::vector<GlyphBitmap> out;
    const auto& chain = d->chains[std::size_t(face)][bold ? 1 : 0];
    // Goes by whole code points, so a surrogate pair makes one glyph. The result has one bitmap
    // per code point, in text order, even where no face had the character.
    for (char32_t u : text.toUcs4())
        out.push_back(d->glyph(u, chain, bold));
    return out;
}

QString GlyphRasterizer::resolution() const
{
    return d->resolution;
}
