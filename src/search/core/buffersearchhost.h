// A search host over a document held as bytes: what the command line and the tests check.
#pragma once

#include "hex/largearray.h"
#include "search/core/searchhost.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvo {

// Lines end at LF, CR LF and a lone CR, as in the editor: n line ends make n + 1 lines. The line
// starts are indexed once, so every line is reached in constant time. The report is kept, or
// handed to a sink as it grows; the window-side calls are recorded for inspection.
class BufferSearchHost : public SearchHost {
public:
    // Largest document: line numbers and offsets must fit the editor's 32-bit positions.
    static constexpr std::size_t kMaxBytes = INT_MAX - 1;

    // A larger document than kMaxBytes makes the host report that no document is available.
    explicit BufferSearchHost(std::string bytes);
    // Reads bytes it does not own (a mapped file); they must outlive the host.
    static BufferSearchHost overView(std::string_view bytes);
    // Its lines point into its own bytes, so it stays where it was made.
    BufferSearchHost(const BufferSearchHost&) = delete;
    BufferSearchHost& operator=(const BufferSearchHost&) = delete;

    bool documentAvailable() const override { return m_available; }
    int lineCount() const override { return static_cast<int>(m_lines); }
    void lineText(int line, std::string& text) const override;
    using SearchHost::lineText;
    std::string_view lineView(int line, std::string&) const override { return this->line(line); }
    bool hasMarkers(int line) const override { return markers(line) != 0; }
    void addErrorMarkers(int line) override;
    void clearMarkers(int line) override;
    void clearReport() override { m_report.clear(); }
    void appendReport(const std::string& text) override;
    void setProgressMaximum(int maximum) override { m_progressMaximum = maximum; }
    void setProgress(int value) override { m_progress = value; }
    void setCurrentAction(const std::string& text) override { m_currentAction = text; }
    void setCancelEnabled(bool enabled) override { m_cancelEnabled = enabled; }
    bool pollCancel() override;
    void warn(const std::string& title, const std::string& text) override {
        m_warnings.emplace_back(title, text);
    }

    std::string_view line(int line) const {
        if (line < 0 || static_cast<std::size_t>(line) >= m_lines)
            return {};
        const std::size_t i = static_cast<std::size_t>(line);
        const std::size_t begin = m_starts[i];
        std::size_t end = m_bytes.size();
        if (i + 1 < m_lines) {
            end = m_starts[i + 1] - 1; // the line end's last byte
            if (m_bytes[end] == '\n' && end > begin && m_bytes[end - 1] == '\r')
                --end;
        }
        return {m_bytes.data() + begin, end - begin};
    }
    // Markers 0 to 31 of a line as a bit set (bit n for marker n).
    std::uint32_t markers(int line) const;
    void addMarker(int line, int marker);

    // With a sink set, the report is not kept but handed over piece by piece.
    void setReportSink(std::function<void(std::string_view)> sink) { m_sink = std::move(sink); }
    const std::string& report() const { return m_report; }
    // The poll answers true at its k-th call (counting from 1); 0 never cancels.
    void setCancelAtPoll(std::int64_t k) { m_cancelAtPoll = k; }
    std::int64_t polls() const { return m_polls; }
    int progressMaximum() const { return m_progressMaximum; }
    int progress() const { return m_progress; }
    const std::string& currentAction() const { return m_currentAction; }
    bool cancelEnabled() const { return m_cancelEnabled; }
    const std::vector<std::pair<std::string, std::string>>& warnings() const { return m_warnings; }

private:
    struct View {};
    BufferSearchHost(View, std::string_view bytes);
    void index();

    std::string m_owned;
    std::string_view m_bytes;
    LargeArray<std::uint32_t> m_starts; // offset of each line's first byte, m_lines of them
    std::size_t m_lines = 0;
    LargeArray<std::uint32_t> m_markers; // empty until the first marker is added
    bool m_available = true;
    std::function<void(std::string_view)> m_sink;
    std::string m_report;
    std::int64_t m_cancelAtPoll = 0;
    std::int64_t m_polls = 0;
    int m_progressMaximum = 0;
    int m_progress = 0;
    std::string m_currentAction;
    bool m_cancelEnabled = false;
    std::vector<std::pair<std::string, std::string>> m_warnings;
};

} // namespace kalvo
