#pragma once

#include <memory>
#include <utility>

namespace quellary::status {

// A reader taken from its store's pool for one read and given back after it; empty when none
// could be had. Store gives it back with a private giveBack(std::unique_ptr<Reader>).
template <typename Store, typename Reader>
class ReaderLease {
public:
    ReaderLease(Store& store, std::unique_ptr<Reader> reader)
        : m_store(store)
        , m_reader(std::move(reader))
    {
    }
    ~ReaderLease()
    {
        if (m_reader)
            m_store.giveBack(std::move(m_reader));
    }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    Reader* operator->() { return m_reader.get(); }
    Reader& operator*() { return *m_reader; }
    explicit operator bool() const { return m_reader != nullptr; }

private:
    Store& m_store;
    std::unique_ptr<Reader> m_reader;
};

} // namespace quellary::status
