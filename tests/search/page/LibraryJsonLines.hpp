#pragma once
// The lines of a JSON text as the JSON library reads it: the reference that JsonLinesTest.cpp and the
// JSON benchmark hold our own reader against. It writes the same lines, with three differences
// where the library cannot follow the program's rules: an integer is written as the library's
// value (so -0 is 0), and a lone surrogate escape or a number past the double range is an error.
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::reference {

inline constexpr std::size_t kMaxJsonDepth = 512;

// A text from the JSON (UTF-8) into the code page, each control character (a line break among
// them, CR LF as one) written as a space.
inline void AppendJsonText(std::string_view utf8, const CodePage& codePage, std::string& out) {
    std::string flat;
    flat.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (static_cast<unsigned char>(c) >= 0x20) {
            flat += c;
        } else {
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            flat += ' ';
        }
    }
    out += codePage.IsUtf8() ? flat : codePage.FromUtf16(Utf8ToUtf16(flat));
}

using Json = nlohmann::json;

// Makes the lines while the JSON is read, without building the value in memory.
class LibraryLines final : public nlohmann::json_sax<Json> {
public:
    LibraryLines(std::vector<std::string> path, const CodePage& codePage, std::size_t maxBytes)
        : path_(std::move(path)), codePage_(codePage), maxBytes_(maxBytes) {}

    std::string Lines;
    std::string Failure; // why reading stopped, when it was not the JSON's own error
    std::size_t ErrorPosition = 0;
    std::string ErrorText;
    bool Found = false;   // the value at the path came
    bool IsArray = false; // and was an array

    bool null() override { return Leaf("null"); }
    bool boolean(bool value) override { return Leaf(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return Leaf(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Leaf(std::to_string(value)); }
    bool number_float(number_float_t, const string_t& written) override { return Leaf(written); }
    bool string(string_t& value) override {
        if (!Value(false))
            return false;
        if (!valueWritten_)
            return true;
        StartLine();
        AppendJsonText(value, codePage_, Lines);
        return EndLine();
    }
    bool binary(binary_t&) override { return true; }
    bool key(string_t& key) override {
        key_ = key;
        return true;
    }
    bool start_object(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        ErrorPosition = position;
        ErrorText = e.what();
        return false;
    }

private:
    struct Frame {
        bool Array = false;
        std::size_t Items = 0;
        std::string Key;        // the container's key within its listing
        int PathDepth = -1;     // the path segments this container is the value of; -1: off the path
        bool Listings = false;  // the array of listings
        bool Listing = false;   // one listing
        bool InListing = false; // the container is inside a listing (or is one)
    };

    // Called at the start of every value: works out its key, whether it lies on the path, and
    // whether it begins a listing. 'container' tells whether it is an object or array.
    bool Value(bool container) {
        valueKey_.clear();
        valuePathDepth_ = -1;
        valueIsListing_ = false;
        valueWritten_ = false;
        if (frames_.empty()) {
            valuePathDepth_ = 0;
        } else {
            Frame& parent = frames_.back();
            const std::size_t item = parent.Items++;
            if (!parent.Array && parent.PathDepth >= 0 && static_cast<std::size_t>(parent.PathDepth) < path_.size() &&
                key_ == path_[static_cast<std::size_t>(parent.PathDepth)])
                valuePathDepth_ = parent.PathDepth + 1;
            valueWritten_ = parent.Listings || parent.InListing;
            if (parent.Listings) {
                valueIsListing_ = true;
            } else if (parent.InListing) {
                valueKey_ = parent.Key;
                if (parent.Array) {
                    valueKey_ += '[';
                    valueKey_ += std::to_string(item);
                    valueKey_ += ']';
                } else {
                    if (!valueKey_.empty())
                        valueKey_ += '.';
                    valueKey_ += key_;
                }
            }
        }
        const bool target = valuePathDepth_ == static_cast<int>(path_.size());
        if (target && !Found) {
            Found = true;
            IsArray = container && pendingArray_;
        }
        if (valueIsListing_)
            Lines += "{\n";
        return Grown();
    }

    bool Leaf(const std::string& written) {
        if (!Value(false))
            return false;
        if (!valueWritten_)
            return true;
        StartLine();
        Lines += written;
        return EndLine();
    }

    // A scalar listing is one line with no key.
    void StartLine() {
        if (!valueKey_.empty() || !valueIsListing_) {
            AppendJsonText(valueKey_, codePage_, Lines);
            Lines += '=';
        }
    }
    bool EndLine() {
        Lines += '\n';
        if (valueIsListing_)
            Lines += "}\n"; // a scalar listing ends with its one line
        return Grown();
    }

    bool Open(bool array) {
        if (frames_.size() >= kMaxJsonDepth) {
            Failure = "The JSON is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        pendingArray_ = array;
        if (!Value(true))
            return false;
        Frame frame;
        frame.Array = array;
        frame.PathDepth = valuePathDepth_;
        frame.Listings = array && valuePathDepth_ == static_cast<int>(path_.size()) && !listingsSeen_;
        listingsSeen_ = listingsSeen_ || frame.Listings;
        frame.Listing = valueIsListing_;
        frame.InListing = valueIsListing_ || (!frames_.empty() && frames_.back().InListing);
        if (frame.InListing && !frame.Listing)
            frame.Key = valueKey_;
        frames_.push_back(std::move(frame));
        return true;
    }

    bool Close() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.Listing) {
            Lines += "}\n";
        } else if (frame.InListing && frame.Items == 0) {
            // An empty object or array inside a listing is a leaf as written.
            AppendJsonText(frame.Key, codePage_, Lines);
            Lines += frame.Array ? "=[]\n" : "={}\n";
        }
        return Grown();
    }

    bool Grown() {
        if (Lines.size() <= maxBytes_)
            return true;
        Failure = "too long";
        return false;
    }

    std::vector<std::string> path_;
    CodePage codePage_;
    std::size_t maxBytes_;
    std::vector<Frame> frames_;
    std::string key_; // the last object key read
    std::string valueKey_;
    int valuePathDepth_ = -1;
    bool valueIsListing_ = false;
    bool valueWritten_ = false; // the value is a listing or inside one
    bool pendingArray_ = false;
    bool listingsSeen_ = false; // only the first array at the path gives listings
};

// The lines of 'utf8' (one value, nothing after it) for the listings at the dotted 'path' (UTF-8), or
// nothing when the library finds the text not well-formed; 'errorOffset' then says where.
inline std::optional<std::string> LibraryJsonLines(std::string_view utf8, std::string_view path,
                                                   const CodePage& codePage, std::size_t* errorOffset = nullptr) {
    std::vector<std::string> segments;
    if (!path.empty()) {
        for (std::string_view rest = path;;) {
            const std::size_t dot = rest.find('.');
            segments.emplace_back(rest.substr(0, dot));
            if (dot == std::string_view::npos)
                break;
            rest.remove_prefix(dot + 1);
        }
    }
    LibraryLines lines(std::move(segments), codePage, SIZE_MAX);
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &lines, nlohmann::json::input_format_t::json, true)) {
        if (errorOffset)
            *errorOffset = lines.Failure.empty() && lines.ErrorPosition > 0 ? lines.ErrorPosition - 1 : SIZE_MAX;
        return std::nullopt;
    }
    return std::move(lines.Lines);
}

} // namespace tw::reference
