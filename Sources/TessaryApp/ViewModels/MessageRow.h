// One listed message, held once: the loaded list, the visible list, its sections and the list
// view's rows all share the one object a row is made as. The message in it never changes; a
// change of a mark makes a new row for that message only, so every other row stays the object it
// was and comparing two lists costs a pointer comparison per unchanged row.
#pragma once

#include "Models/MailMessage.h"

#include <memory>
#include <utility>
#include <vector>

namespace tessary {

class MessageRow {
public:
    MessageRow() = default;
    explicit MessageRow(MailMessage message)
        : m_message(std::make_shared<const MailMessage>(std::move(message))) {}

    const MailMessage& operator*() const { return *m_message; }
    const MailMessage* operator->() const { return m_message.get(); }
    // A row reads as its message wherever a message is asked for.
    operator const MailMessage&() const { return *m_message; }
    const MailMessage* get() const { return m_message.get(); }
    explicit operator bool() const { return bool(m_message); }

    // A new row of this message with `change` made to it.
    template <class Change> MessageRow with(Change&& change) const {
        MailMessage changed = *m_message;
        std::forward<Change>(change)(changed);
        return MessageRow(std::move(changed));
    }

    // The same object, not merely an equal message.
    bool isSameRowAs(const MessageRow& other) const { return m_message == other.m_message; }

    // Equal messages: the same object, or two whose contents are equal.
    friend bool operator==(const MessageRow& a, const MessageRow& b) {
        return a.m_message == b.m_message || (a.m_message && b.m_message && *a.m_message == *b.m_message);
    }

private:
    std::shared_ptr<const MailMessage> m_message;
};

// A new row for each message.
std::vector<MessageRow> messageRows(std::vector<MailMessage> messages);

} // namespace tessary
