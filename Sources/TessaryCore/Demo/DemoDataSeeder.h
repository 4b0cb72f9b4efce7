// The demo workspace: four flagged accounts with their standard folders and nine sample messages
// for trying the interface without a real mailbox, and their removal.
#pragma once

namespace tessary {

class MailStore;

class DemoDataSeeder {
public:
    DemoDataSeeder() = delete;

    // Does nothing when any demo account exists already. Not one transaction: a failing write
    // leaves what was written before it. Store errors pass through unchanged.
    static void seedDemoAccounts(MailStore& store);
    // Deletes every account flagged as demo, with its folders, messages and attachments.
    static void removeDemoAccounts(MailStore& store);
};

} // namespace tessary
