/*
 * Writes a document into a scratch folder, runs xmllint on it and turns the exit code and output
 * into one text, empty when there is nothing to report.
 */
#include "tests/status/pages/xml_check.h"

#include "tests/support/program_run.h"
#include "tests/support/scratch_folder.h"

#include <fstream>

namespace quellary::testkit {

bool haveXmllint()
{
    return !std::string(QUELLARY_XMLLINT).empty();
}

std::string xmlProblems(const std::string& document)
{
    if (!haveXmllint())
        return "no xmllint";
    const ScratchFolder scratch;
    const std::filesystem::path file = scratch.path() / "document.xml";
    std::ofstream(file, std::ios::binary) << document;
    const ProgramRun run = runProgram(QUELLARY_XMLLINT, {"--noout", file.string()}, scratch.path());
    // Warnings printed with exit code 0 are returned too, so they also count as problems.
    return run.exitCode == 0 ? run.out + run.err : "exit " + std::to_string(run.exitCode) + ": " + run.out + run.err;
}

} // namespace quellary::testkit
