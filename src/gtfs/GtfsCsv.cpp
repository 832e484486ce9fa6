#include "gtfs/GtfsCsv.h"

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

GtfsCsv::GtfsCsv(const QByteArray& bytes)
{
    std::string_view in(bytes.constData(), std::size_t(bytes.size()));
    if (in.substr(0, 3) == "\xEF\xBB\xBF")
        in.remove_prefix(3);

    buffer_.reserve(in.size());
    std::vector<std::uint32_t> fieldEnd;
    std::vector<std::uint32_t> rowStart;
    std::vector<int> lines;
    std::size_t i = 0;
    const std::size_t n = in.size();
    int line = 1;
    while (i < n) {
        // A blank line is no row.
        if (in[i] == '\n' || in[i] == '\r') {
            if (in[i] == '\r' && i + 1 < n && in[i + 1] == '\n')
                ++i;
            ++i;
            ++line;
            continue;
        }
        const int rowLine = line;
        rowStart.push_back(std::uint32_t(fieldEnd.size()));
        lines.push_back(rowLine);
        for (;;) {
            if (i < n && in[i] == '"') {
                ++i;
                while (i < n) {
                    const char c = in[i];
                    if (c == '"') {
                        if (i + 1 < n && in[i + 1] == '"') {
                            buffer_ += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == '\n')
                        ++line;
                    buffer_ += c;
                    ++i;
                }
                // Text after the closing quote (not valid CSV) is kept as it stands.
                while (i < n && in[i] != ',' && in[i] != '\n' && in[i] != '\r')
                    buffer_ += in[i++];
            } else {
                const std::size_t start = i;
                while (i < n && in[i] != ',' && in[i] != '\n' && in[i] != '\r')
                    ++i;
                buffer_.append(in.substr(start, i - start));
            }
            fieldEnd.push_back(std::uint32_t(buffer_.size()));
            if (i < n && in[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n && in[i] == '\r')
            ++i;
        if (i < n && in[i] == '\n')
            ++i;
        ++line;
    }
    rowStart.push_back(std::uint32_t(fieldEnd.size()));

    if (lines.empty())
        return;
    // The first row is the header.
    for (std::uint32_t f = rowStart[0]; f < rowStart[1]; ++f) {
        const std::uint32_t begin = f == 0 ? 0 : fieldEnd[f - 1];
        header_.emplace_back(trimmed(std::string_view(buffer_).substr(begin, fieldEnd[f] - begin)));
    }
    fieldEnd_ = std::move(fieldEnd);
    rowStart_.assign(rowStart.begin() + 1, rowStart.end());
    lines_.assign(lines.begin() + 1, lines.end());
}

int GtfsCsv::column(std::string_view name) const
{
    for (std::size_t c = 0; c < header_.size(); ++c) {
        if (header_[c] == name)
            return int(c);
    }
    return -1;
}

std::string_view GtfsCsv::field(std::size_t row, int col) const
{
    if (col < 0 || row + 1 >= rowStart_.size())
        return {};
    const std::uint32_t f = rowStart_[row] + std::uint32_t(col);
    if (f >= rowStart_[row + 1])
        return {};
    const std::uint32_t begin = fieldEnd_[f - 1];
    return std::string_view(buffer_).substr(begin, fieldEnd_[f] - begin);
}
