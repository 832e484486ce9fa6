/*
 * Finds the Japanese wording of an import message by its exact English template, in one constant
 * table. Once the translator is installed, Qt calls translate() for a
 * QCoreApplication::translate() lookup; it checks the context and hands the text to japanese(),
 * which scans the table from the top. begin() and end() open the same table to code that wants to
 * walk it. The English text is the key, so a template reworded where a message is built stops
 * matching until its entry here is reworded too.
 */
#include "gtfs/GtfsJapanese.h"

#include <cstring>
#include <iterator>

namespace {

// English first, as the import writes it; file names, columns, lines and ids stay as given.
constexpr GtfsJapanese::Entry kEntries[] = {
    // Reading the feed
    {"%1: no such file or folder", "%1 が見つかりません"},
    {"%1: has no folder \"%2\"", "%1 にフォルダー「%2」がありません"},
    {"%1: not a readable zip archive or folder (%2)", "%1 は読める ZIP ファイルでもフォルダーでもありません (%2)"},
    {"not a readable zip archive (%1)", "読める ZIP ファイルではありません (%1)"},
    {"the archive holds the member %1, whose name leads outside it; refused",
     "アーカイブの %1 は名前がアーカイブの外を指すため読みません"},
    {"the archive has no folder \"%1\"", "アーカイブにフォルダー「%1」がありません"},
    {"(the top level)", "(最上位)"},
    {"the archive holds %1 feeds, in %2: choose one with --folder NAME",
     "アーカイブに %1 個のフィードがあります (%2)。「アーカイブ内のフォルダー」で1つ選んでください"},
    {"%1: cannot open: %2", "%1 を開けません: %2"},
    {"%1: cannot read: %2", "%1 を読めません: %2"},
    {"%1: cannot be read", "%1 を読めません"},
    {"%1: cannot be read from the archive: %2", "%1 をアーカイブから読めません: %2"},
    {"%1: cannot be unpacked: %2", "%1 を展開できません: %2"},
    {"%1: unpacks to more than %2 times its packed size; refused as a zip bomb",
     "%1 は展開すると圧縮時の %2 倍を超えます。ZIP 爆弾として読みません"},
    {"%1: the feed holds more than the %2 of text an import reads",
     "%1: フィードのテキストが取り込みで読める %2 を超えています"},
    {"%1: reading stopped", "%1: 読み込みを中止しました"},

    // The text of the tables
    {"%1 line %2: the text is not UTF-8", "%1 %2 行目: 文字コードが UTF-8 ではありません"},
    {"%1 line %2: the text is neither UTF-8 nor Shift_JIS", "%1 %2 行目: 文字コードが UTF-8 でも Shift_JIS でもありません"},
    {"%1: the text is neither UTF-8 (line %2 is not) nor Shift_JIS (line %3 is not)",
     "%1: 文字コードが UTF-8 でも (%2 行目) Shift_JIS でも (%3 行目) ありません"},
    {"%1 is not UTF-8 (line %2 is not): read as Shift_JIS (code page 932)",
     "%1 は UTF-8 ではありません (%2 行目): Shift_JIS (コードページ 932) として読みました"},
    {"the column %1", "列 %1"},
    {"column %1", "%1 列目"},
    {"%1 line %2, %3: a field longer than %4 KB; no feed has such a field",
     "%1 %2 行目、%3: 項目が %4 KB を超えています。このような項目のあるフィードはありません"},
    {"%1 line %2: a line longer than %3 MB; no feed has such a line",
     "%1 %2 行目: 行が %3 MB を超えています。このような行のあるフィードはありません"},
    {"%1: the column %2 appears twice in the header (columns %3 and %4)",
     "%1: 見出しに列 %2 が2つあります (%3 列目と %4 列目)"},
    {"%1: the column %2 is missing", "%1 に列 %2 がありません"},
    {" (no matter for a listing; an import needs it)", " (一覧には要りませんが、取り込みには必要です)"},
    {"%1 line %2: the feed holds more than the %3 MB an import keeps in memory",
     "%1 %2 行目: フィードが取り込みでメモリーに置ける %3 MB を超えています"},

    // The feed's routes, trips and fares
    {"the feed has no %1", "フィードに %1 がありません"},
    {"the feed has no routes: it holds none of stops.txt, routes.txt, trips.txt and stop_times.txt",
     "フィードに路線がありません: stops.txt、routes.txt、trips.txt、stop_times.txt のどれもありません"},
    {"the feed has no routes (%1 lists none)", "フィードに路線がありません (%1 に路線が1つもありません)"},
    {"the feed has no routes (%1 is empty)", "フィードに路線がありません (%1 が空です)"},
    {"%1 line %2: the stop_sequence %3 is not a whole number", "%1 %2 行目: stop_sequence %3 が整数ではありません"},
    {"%1: %2 %3 for trips that trips.txt does not have (the first, line %4: trip %5); left out",
     "%1: trips.txt にない便の %2 %3を除きました (最初は %4 行目の便 %5)"},
    {"row is", "行"},
    {"rows are", "行"},
    {"%1 line %2: the price %3 is not a number of yen", "%1 %2 行目: 運賃 %3 が円の数ではありません"},

    // The trip chosen
    {"routes.txt has no route %1", "routes.txt に路線 %1 がありません"},
    {"route %1 has no trips in trips.txt", "路線 %1 の便が trips.txt にありません"},
    {"route %1 has no trips with direction_id %2", "路線 %1 に direction_id %2 の便がありません"},
    {"trips.txt has no trip %1", "trips.txt に便 %1 がありません"},
    {"trip %1 has no stops in stop_times.txt", "便 %1 の停留所が stop_times.txt にありません"},
    {"trip %1 has %2 stops; the fare table holds at most %3",
     "便 %1 には停留所が %2 か所あります。運賃表に入るのは %3 か所までです"},
    {"stop_times.txt: trip %1 stops at %2, which stops.txt does not have",
     "stop_times.txt: 便 %1 の停留所 %2 が stops.txt にありません"},
    {"%1 (%2 characters) cut to the %3 bytes a record holds", "%1 (%2 文字) を1件に入る %3 バイトまでに切りました"},
    {"no fare rule from %1 (zone %2) to %3 (zone %4): fare 0",
     "%1 (ゾーン %2) から %3 (ゾーン %4) までの運賃ルールがありません: 運賃 0"},
    {"the fare from %1 to %2 (%3 yen) is larger than a fare column holds: %4 written",
     "%1 から %2 までの運賃 (%3 円) は運賃の列に入りません: %4 を書き込みます"},
    {"… and %1 more pairs of stops without a fare rule (fare 0)", "… ほかに運賃ルールのない停留所の組が %1 組あります (運賃 0)"},
    {"tickets above %1 have no fare column", "整理券 %1 より後の番号には運賃の列がありません"},
    {"trip %1 has only one stop: no start section can be entered",
     "便 %1 の停留所は1つだけです: 乗車区間を入力できません"},
    {"%1 of the %2 stops have no stop_lat/stop_lon: their positions are left empty",
     "%2 停留所のうち %1 停留所に stop_lat/stop_lon がありません: その位置は空のままです"},

    // The files written (the editor says itself that the readings are not added)
    {"%1: cannot be read (%2), so the readings cannot be added to it", "%1 を読めません (%2)"},
    {"%1: larger than %2 MB, so the readings are not added to it", "%1 が %2 MB を超えています"},
    {"%1 holds %2 readings (%3 bytes): the simulator reads at most %4 in a file of at most %5 bytes",
     "%1 の読みは %2 件 (%3 バイト) になります: シミュレータが読むのは %5 バイトまでのファイルで %4 件までです"},
};

} // namespace

// With end() this forms a half-open range over the table. The entries and the strings they point
// to have static storage, so the pointers stay valid for the whole run and nothing has to be
// released.
const GtfsJapanese::Entry* GtfsJapanese::begin()
{
    return std::begin(kEntries);
}

// Points one past the last entry: a loop compares with it and must not dereference it.
const GtfsJapanese::Entry* GtfsJapanese::end()
{
    return std::end(kEntries);
}

// Needs a non-null english, because strcmp reads it at once; translate() checks that before
// calling. The match is byte for byte: "row is" gives 行, while "Row is" or "row is " gives
// nothing.
QString GtfsJapanese::japanese(const char* english)
{
    // A linear scan that stops at the first match, so of two entries with the same English text
    // the later one would have no effect. The Japanese bytes are decoded as UTF-8, so the literals
    // have to be compiled as UTF-8.
    for (const Entry& e : kEntries)
        if (std::strcmp(e.english, english) == 0)
            return QString::fromUtf8(e.japanese);
    // This is a null QString, not just an empty one. Qt takes null as "no translation here", goes
    // on to the other installed translators and in the end shows the English source text.
    return {};
}

// The markers come back unfilled, and the caller's arg() calls fill them by number, so the
// Japanese may put %2 before %1. The disambiguation and the count are ignored, so singular and
// plural need entries of their own: "row is" and "rows are" are two keys that both give 行.
QString GtfsJapanese::translate(const char* context, const char* sourceText, const char*, int) const
{
    // The null tests come first because strcmp needs both strings. The context test leaves texts
    // of other contexts alone, even when their English equals a key of this table.
    if (!context || !sourceText || std::strcmp(context, kContext) != 0)
        return {};
    // A text of the right context that has no entry also ends as a null string, so that message
    // appears in English.
    return japanese(sourceText);
}
