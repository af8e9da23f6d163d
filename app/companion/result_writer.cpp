/*
 * Gives each output format a writer with the same life: add for each result, then either finish or
 * abandon, whose return value is the exit code. The text and JSON lines writers put out each
 * result as it comes, so memory does not grow with the number of hosts. The Nagios and Prometheus
 * writers collect the results and write in finish, as their output is made from the whole set.
 */
#include "app/companion/result_writer.h"

#include "app/companion/exit_codes.h"
#include "app/companion/json_line.h"
#include "app/companion/nagios_report.h"
#include "check/recorded_run.h"
#include "report/prometheus_exposition.h"

#include <ostream>
#include <vector>

namespace quellary {
namespace {

// text, jsonl and prometheus: 0 when every server answered; 1 when a host failed for a reason
// of its own, whatever else could not be done; else 3 when a check could not be done.
class AnsweredExitCode {
public:
    void note(const HostCheckResult& result)
    {
        // notDone is tested first, so a check that could not be done never counts as a failed
        // host, even though its result may not be ok.
        if (result.notDone())
            m_someNotDone = true;
        else if (!result.ok())
            m_someFailed = true;
    }
    int exitCode() const
    {
        // A failed host outweighs undone checks: one of each gives kSomeProbeFailed.
        if (m_someFailed)
            return kSomeProbeFailed;
        return m_someNotDone ? kCheckNotDone : kAllAnswered;
    }

private:
    bool m_someFailed = false;
    bool m_someNotDone = false;
};

class TextWriter : public ResultWriter {
public:
    explicit TextWriter(StandardOutput& output)
        : m_output(output)
    {
    }
    void add(const HostCheckResult& result) override
    {
        m_exitCode.note(result);
        m_output.write(textLogOf(result));
    }
    int finish() override { return m_exitCode.exitCode(); }
    // Results already written stay in the output; only the exit code tells that the run broke off.
    int abandon(const std::string&) override { return kUsageError; }

private:
    StandardOutput& m_output;
    AnsweredExitCode m_exitCode;
};

class JsonLinesWriter : public ResultWriter {
public:
    explicit JsonLinesWriter(StandardOutput& output)
        : m_output(output)
    {
    }
    void add(const HostCheckResult& result) override
    {
        m_exitCode.note(result);
        // appendJsonLine adds to what is there, so without this each line would repeat the ones
        // before it.
        m_line.clear();
        appendJsonLine(m_line, result);
        m_line += '\n';
        m_output.write(m_line);
    }
    int finish() override { return m_exitCode.exitCode(); }
    int abandon(const std::string&) override { return kUsageError; }

private:
    StandardOutput& m_output;
    AnsweredExitCode m_exitCode;
    std::string m_line; // kept from line to line: its room is allocated once
};

class NagiosWriter : public ResultWriter {
public:
    NagiosWriter(StandardOutput& output, NagiosThresholds thresholds)
        : m_output(output)
        , m_thresholds(std::move(thresholds))
    {
    }
    // The first line of the report holds the overall state and the counts, so nothing can be
    // written before the last result is in.
    void add(const HostCheckResult& result) override { m_results.push_back(result); }
    int finish() override
    {
        const NagiosReport report = nagiosReportOf(m_results, m_thresholds);
        m_output.write(report.text);
        // The values of NagiosState are the plugin's exit codes, so the state is returned as it
        // is.
        return static_cast<int>(report.state);
    }
    int abandon(const std::string& problem) override
    {
        // The results gathered so far are dropped, and the problem takes their place as the only
        // line.
        m_output.write(nagiosUnknownLine(problem));
        return static_cast<int>(NagiosState::Unknown);
    }

private:
    StandardOutput& m_output;
    NagiosThresholds m_thresholds;
    std::vector<HostCheckResult> m_results;
};

// Writes nothing when abandoned: a partial file must not replace a whole one.
class PrometheusWriter : public ResultWriter {
public:
    explicit PrometheusWriter(StandardOutput& output)
        : m_output(output)
    {
    }
    void add(const HostCheckResult& result) override
    {
        m_exitCode.note(result);
        m_results.push_back(result);
    }
    int finish() override
    {
        // Lets the exposition, which writes to a std::ostream, go to the output. The buffer is
        // declared first so that it outlives the stream using it.
        StandardOutputBuffer buffer(m_output);
        std::ostream out(&buffer);
        writePrometheusExposition(out, m_results, HostLabel::Include);
        return m_exitCode.exitCode();
    }
    int abandon(const std::string&) override { return kUsageError; }

private:
    StandardOutput& m_output;
    AnsweredExitCode m_exitCode;
    std::vector<HostCheckResult> m_results;
};

} // namespace

// The writer keeps a reference to output, which must therefore outlive it. Options are needed only
// during the call, because the Nagios writer holds its own copy of the thresholds.
std::unique_ptr<ResultWriter> resultWriterFor(const CompanionOptions& options, StandardOutput& output)
{
    switch (options.format) {
    case OutputFormat::Jsonl:
        return std::make_unique<JsonLinesWriter>(output);
    case OutputFormat::Nagios:
        return std::make_unique<NagiosWriter>(output, options.thresholds);
    case OutputFormat::Prometheus:
        return std::make_unique<PrometheusWriter>(output);
    // Text leaves the switch instead of returning, so that the function ends in a return for any
    // value of the format.
    case OutputFormat::Text:
        break;
    }
    return std::make_unique<TextWriter>(output);
}

} // namespace quellary
