// Arbitrary bytes as a recording script. A script that parses has its actions in time
// order within the longest recording, no "end" among them, an end no earlier than its
// last action and a start before its end; a script that does not names at least one
// line, each within the text.
#include "FuzzSupport.h"
#include "record/RecordScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const RecordScript::Parsed parsed = RecordScript::parse(text);
    const qsizetype lines = text.count(u'\n') + 1;
    if (!parsed.script) {
        FD_FUZZ_CHECK(!parsed.errors.isEmpty());
        FD_FUZZ_CHECK(parsed.errors.size() <= lines);
        return 0;
    }
    const RecordScript& s = *parsed.script;
    FD_FUZZ_CHECK(s.endMs >= 0 && s.endMs <= RecordScript::kMaxMs);
    FD_FUZZ_CHECK(s.startMs >= 0 && s.startMs < s.endMs);
    qint64 previous = 0;
    int previousLine = 0;
    for (const ScriptAction& a : s.actions) {
        FD_FUZZ_CHECK(a.ms >= previous && a.ms <= s.endMs);
        FD_FUZZ_CHECK(a.line >= 1 && a.line <= lines);
        if (a.ms == previous)
            FD_FUZZ_CHECK(a.line > previousLine);   // a tie keeps the order of the lines
        FD_FUZZ_CHECK(a.command.kind != ConsoleCommand::Kind::End);
        previous = a.ms;
        previousLine = a.line;
    }
    return 0;
}
