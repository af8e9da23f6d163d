/*
 * Gives a benchmark a scratch folder of its own that lasts as long as the object holding it.
 */
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quellary::bench {

// A new empty folder under the system's temporary folder, removed with its files at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device entropy;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("quellary-bench-" + std::to_string(entropy()));
            std::error_code error;
            // create_directory returns false without an error when the folder exists, so another's
            // folder is never taken over and a new name is tried.
            if (std::filesystem::create_directory(candidate, error))
                m_path = candidate;
        }
        if (m_path.empty())
            throw std::runtime_error("no temporary folder could be made");
    }

    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code form keeps the destructor from throwing over files it cannot remove.
        std::filesystem::remove_all(m_path, ignored);
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace quellary::bench
