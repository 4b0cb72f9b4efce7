// The failure copies handed to the waiters of a shared run.
#include "Sync/SharedRuns.h"

#include "Auth/OAuthError.h"
#include "Platform/Cancellation.h"
#include "Platform/Http.h"
#include "Protocols/IMAPError.h"
#include "Protocols/SMTPError.h"
#include "Protocols/TransportError.h"
#include "Storage/KeychainError.h"
#include "Storage/MailStoreError.h"
#include "Sync/SyncError.h"

namespace tessary {

std::function<void()> copyingThrower(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& error) {
        return [error] { throw error; };
    } catch (const IMAPError& error) {
        return [error] { throw error; };
    } catch (const SMTPError& error) {
        return [error] { throw error; };
    } catch (const SyncError& error) {
        return [error] { throw error; };
    } catch (const MailStoreError& error) {
        return [error] { throw error; };
    } catch (const OAuthError& error) {
        return [error] { throw error; };
    } catch (const KeychainError& error) {
        return [error] { throw error; };
    } catch (const http::HttpError& error) {
        return [error] { throw error; };
    } catch (const CancellationError& error) {
        return [error] { throw error; };
    } catch (...) {
        return [failure] { std::rethrow_exception(failure); };
    }
}

} // namespace tessary
