#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A read-only text that copies share instead of duplicating. A question's
// picture is one buffer however many copies of the question the pages hold, and
// a bank read from a file keeps its pictures as parts of the file's own bytes.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text);
    SharedText(std::string_view text)
        : SharedText(std::string(text))
    {
    }
    SharedText(const char* text)
        : SharedText(std::string(text))
    {
    }
    // `part` lies within bytes that `owner` keeps alive.
    SharedText(std::shared_ptr<const void> owner, std::string_view part) noexcept
        : owner_(std::move(owner))
        , data_(part.data())
        , size_(part.size())
    {
    }

    std::string_view view() const noexcept { return { data_, size_ }; }
    operator std::string_view() const noexcept { return view(); }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::string str() const { return std::string(view()); }

    // The same text in a buffer of its own, so that a larger buffer it was part
    // of can be freed.
    SharedText detached() const { return SharedText(str()); }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.view() == b.view(); }

private:
    std::shared_ptr<const void> owner_;
    const char* data_ = "";
    std::size_t size_ = 0;
};
