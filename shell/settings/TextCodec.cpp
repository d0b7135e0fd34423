/*
 * Converts text between UTF-8 and either Windows-1250 or UTF-16LE through iconv. Each public
 * function opens its own converter, runs it over the whole input in one call and closes it when it
 * returns, so no state carries between calls. The decoders also report the byte offset where
 * conversion stopped.
 */
#include "TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace talvern::shell::settings {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {
        // iconv_open signals failure with (iconv_t)-1; throwing here means the destructor never
        // runs on a handle that was not opened.
        if (m_handle == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("The text converter from ") + from + " to " + to +
                                     " is not available");
    }
    ~Converter() { iconv_close(m_handle); }
    // Copying is deleted so the one handle is closed exactly once.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of input; on failure returns nullopt and the offset of the offending byte.
    std::optional<std::string> run(const std::string& input, std::size_t* failedAt) {
        std::string output;
        // The first buffer is four times the input plus 16 bytes, e.g. 56 bytes for 10 input
        // bytes; E2BIG doubles it.
        output.resize(input.size() * 4 + 16);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        while (inLeft > 0) {
            if (iconv(m_handle, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) {
                    const std::size_t used = output.size() - outLeft;
                    output.resize(output.size() * 2);
                    // Resizing may move the string, so out is rebuilt from the count of bytes
                    // already written.
                    out = output.data() + used;
                    outLeft = output.size() - used;
                    continue;
                }
                // iconv advances in past the bytes it converted, so this offset is the first byte
                // it could not convert.
                if (failedAt)
                    *failedAt = static_cast<std::size_t>(in - input.data());
                return std::nullopt;
            }
        }
        // Drops the unused tail of the buffer.
        output.resize(output.size() - outLeft);
        return output;
    }

private:
    iconv_t m_handle;
};

} // namespace

std::optional<std::string> cp1250ToUtf8(const std::string& bytes, DecodeFailure* failure) {
    Converter converter("UTF-8", "CP1250");
    std::size_t at = 0;
    auto result = converter.run(bytes, &at);
    if (!result && failure)
        failure->offset = at;
    return result;
}

std::optional<std::string> utf8ToCp1250(const std::string& text) {
    Converter converter("CP1250", "UTF-8");
    return converter.run(text, nullptr);
}

std::optional<std::string> utf16leToUtf8(const std::string& bytes, DecodeFailure* failure) {
    Converter converter("UTF-8", "UTF-16LE");
    std::size_t at = 0;
    auto result = converter.run(bytes, &at);
    if (!result && failure)
        failure->offset = at;
    return result;
}

std::optional<std::string> utf8ToUtf16le(const std::string& text) {
    Converter converter("UTF-16LE", "UTF-8");
    return converter.run(text, nullptr);
}

} // namespace talvern::shell::settings
