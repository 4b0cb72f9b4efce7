// tessary-oauth-refresh-child <vault-dir> <account-id> <ca-file>: asks for a valid access token
// of one account from its own process and vault connection, and prints it.
#include "Models/MailAccount.h"
#include "Platform/Http.h"
#include "Auth/OAuthService.h"
#include "Storage/LocalEncryptedSecretStore.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace tessary;
    if (argc != 4) {
        std::cerr << "usage: tessary-oauth-refresh-child <vault-dir> <account-id> <ca-file>\n";
        return 2;
    }
    try {
        http::setCertificateAuthorityFile(std::filesystem::path(argv[3]));
        LocalEncryptedSecretStore store{std::filesystem::path(argv[1])};
        MailAccount account;
        account.id = Uuid::parse(argv[2]).value();
        std::cout << OAuthService::validAccessToken(account, store) << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
