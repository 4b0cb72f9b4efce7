// The OAuth loopback server's request reader over what a connection sent: never throws; a reply
// is an HTTP/1.1 response; only a request carrying the expected state yields a result, a code
// only with that state, and a failure only as OAuthError.
#include "FuzzSupport.h"
#include "Auth/LoopbackOAuthServer.h"
#include "Auth/OAuthError.h"

using tessary::LoopbackOAuthServer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view expectedState = "s7Kq2";
    std::string_view input = fuzz::textOf(data, size).substr(0, LoopbackOAuthServer::maxRequestBytes);
    auto outcome = LoopbackOAuthServer::readRequest(input, expectedState);
    using Action = LoopbackOAuthServer::RequestOutcome::Action;
    if (outcome.action != Action::reply) {
        if (!outcome.response.empty() || outcome.result)
            fuzz::fail("an answer without a reply", input);
        return 0;
    }
    if (!tessary::text::startsWith(outcome.response, "HTTP/1.1 "))
        fuzz::fail("reply is not an HTTP/1.1 response", outcome.response);
    if (!outcome.result)
        return 0;
    if (auto* callback = std::get_if<tessary::LoopbackCallback>(&*outcome.result)) {
        if (callback->state != expectedState || callback->code.empty())
            fuzz::fail("callback without its state or code", input);
        return 0;
    }
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(*outcome.result));
    } catch (const tessary::OAuthError&) {
    }
    return 0;
}
