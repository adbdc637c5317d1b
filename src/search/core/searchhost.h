// What the whole-file error search needs from its surroundings: a document, a report, controls.
#pragma once

#include <string>
#include <string_view>

namespace kalvo {

// One finding of a run. Lines are 0-based; `otherLine` is the second line of a pair, else -1.
struct SearchFinding {
    enum class Kind { NoEndRecord, AfterEnd, BadLine, AddressGap, AddressBackward, Repeat };
    Kind kind;
    int line = -1;
    int otherLine = -1;
};

// Texts are UTF-8. Lines are 0-based; the document always has at least one line.
class SearchHost {
public:
    virtual ~SearchHost() = default;

    virtual bool documentAvailable() const = 0;
    virtual int lineCount() const = 0;
    // Line `line` without its CR and LF, written into `text` (its buffer is reused, so a whole
    // run allocates almost nothing); empty for an empty line or an index past the end.
    virtual void lineText(int line, std::string& text) const = 0;
    virtual bool hasMarkers(int line) const = 0;
    // Adds the circle marker, then the line-background marker.
    virtual void addErrorMarkers(int line) = 0;
    // Removes every marker of the line, whatever its number.
    virtual void clearMarkers(int line) = 0;
    virtual void clearReport() = 0;
    virtual void appendReport(const std::string& text) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgress(int value) = 0;
    // Empty text clears the caption.
    virtual void setCurrentAction(const std::string& text) = 0;
    virtual void setCancelEnabled(bool enabled) = 0;
    // True when the user asked to stop since the previous poll.
    virtual bool pollCancel() = 0;
    // Called through long stretches where the checks may not stop: a host that shows the run
    // keeps its window answering here, and a stop asked for meanwhile waits for the next poll.
    virtual void keepAlive() {}
    // A modal warning with an OK button.
    virtual void warn(const std::string& title, const std::string& text) = 0;

    // The same line text, as a view valid until the next call. A host that holds its lines in
    // memory returns them in place; the default copies through lineText() into `scratch`.
    virtual std::string_view lineView(int line, std::string& scratch) const {
        lineText(line, scratch);
        return scratch;
    }

    // False for a host that shows nothing while a run goes on (the command line): the checks
    // then neither report progress nor poll for a cancel nor clear markers of good lines, which
    // would cost a call per line and check for nothing.
    virtual bool interactive() const { return true; }

    // For hosts that add to the report (the command line); the window needs neither.
    // Called right after the finding's own text went through appendReport().
    virtual void noteFinding(const SearchFinding&) {}
    // Called after the last selected check, before the closing lines, unless the run was
    // cancelled.
    virtual void beforeClosingLines() {}

    // Convenience over lineText() for callers that do not care about allocations.
    std::string lineText(int line) const {
        std::string text;
        lineText(line, text);
        return text;
    }
};

} // namespace kalvo
