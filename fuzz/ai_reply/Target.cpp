// What an AI server answers a summary request with: Anthropic's Messages API or
// an Ollama server's chat, any status and any body. A provider returns the reply's
// text or throws QuorvaneError, and no error it throws repeats the API key, even
// when the server echoed it back.
#include <cstdlib>

#include "FuzzSupport.hpp"
#include "base/QuorvaneError.hpp"
#include "reports/AnthropicProvider.hpp"
#include "reports/OllamaProvider.hpp"

// The first byte picks the provider and the status; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvane;
    // Not a real key: what the provider must keep out of its errors.
    static const std::string key = "sk-ant-fuzz-0123456789abcdef";
    static constexpr long kStatuses[] = {200, 200, 200, 400, 401, 403, 404, 429, 500, 529};
    fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    fuzz::CannedTransport server;
    server.reply.status = kStatuses[(mode / 2) % std::size(kStatuses)];
    server.reply.body = std::string(input.rest());
    if (mode & 0x80) server.reply.headers.emplace_back("request-id", key);
    try {
        if (mode % 2 == 0) {
            AnthropicProvider provider(key, "claude-sonnet-4-5", server);
            (void)provider.summarize("Summarise the day.", "3 commits", 256);
        } else {
            OllamaProvider provider("http://127.0.0.1:11434", "llama3.2", server);
            (void)provider.summarize("Summarise the day.", "3 commits", 256);
        }
    } catch (const QuorvaneError& error) {
        if (std::string_view(error.what()).find(key) != std::string_view::npos) std::abort();
    }
    return 0;
}
