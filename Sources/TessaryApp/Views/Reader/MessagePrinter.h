// Printing one message (or saving it as PDF through the print dialog): the subject as a title,
// the header lines, a separator and the body, the HTML scrubbed of active content first, and of
// tracking images and remote resources as the privacy preferences say.
#pragma once

#include "Models/MailMessage.h"

#include <memory>

class QPrinter;
class QTextDocument;
class QWidget;

namespace tessary {

class PreferencesArea;

namespace MessagePrinter {

struct Privacy {
    bool stripTrackingPixels = true;
    bool autoLoadRemoteImages = true;
};

// The document as it is printed (header labels are Chinese in every language).
std::unique_ptr<QTextDocument> buildDocument(const MailMessage& message, Privacy privacy);

// Lays the document out on the printer's pages and prints it, titled with the subject.
void print(const MailMessage& message, Privacy privacy, QPrinter& printer);

// Shows the print dialog for the message and prints it under the privacy preferences when it is
// accepted; returns when the dialog has closed.
void printCurrentMessage(const PreferencesArea& preferences, const MailMessage& message, QWidget* parent);

} // namespace MessagePrinter
} // namespace tessary
