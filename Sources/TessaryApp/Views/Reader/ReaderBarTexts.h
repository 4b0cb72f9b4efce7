// The fixed texts of the reader's bar, menus, find bar, attachment rows, banners, toggles and
// translation panel, each in the interface language in force when it is called.
#pragma once

#include <QString>

namespace tessary::ReaderBarTexts {

// The returned strings are plain values that do not follow a later change of language: a widget
// that shows one has to ask again at its next refresh.
QString resumeDraft();
QString archiveHelp();
QString markUnreadHelp();
QString markReadHelp();
QString deleteHelp();
QString moreMenuHelp();
QString openInNewWindowHelp();
QString enterFocusHelp();
QString exitFocusHelp();
QString previousMessageHelp();
QString nextMessageHelp();
QString zoomIn();
QString zoomOut();
QString resetSize();
QString htmlRenderingHeader();
QString switchToAdaptiveDark();
QString switchToLightPaper();
QString viewInBrowser();
QString colorLabelMenu();
QString clearLabel();
QString snoozeMenu();
QString clearReminder();
QString moveToFolderMenu();
QString findInMessage();
QString editPrivateNote();
QString addPrivateNote();
QString forwardAsEml();
QString exportEml();
QString addSenderToContacts();
QString copyPlainText();
QString printOrPdf();
QString messageInfo();
QString viewRawSource();
QString filterBySender();
QString blockSenderMenu();
// An unfinished phrase, like blockDomainOpening and viewThreadOpening: what the caller adds comes
// straight after it, with no space put in between.
QString blockSenderOpening();
QString blockDomainOpening();
QString emailBodyLabel();
QString findPlaceholder();
QString previousMatchHelp();
QString nextMatchHelp();
QString saveAll();
QString remoteImagesPaused();
QString loadImages();
QString quotesCollapsed();
QString collapseQuotes();
QString collapseHelp();
QString translateLatestReply();
QString showOriginal();
QString showTranslation();
QString translateHelp();
QString threadHelp();
QString viewThreadOpening();
QString translatingLatest();
QString copyLatestReply();
QString translationTitleEnglish();
QString translationTitleChinese();
QString translationScope();
QString switchLanguage();
QString copyTranslation();
// Takes a whole percentage, so a scale of 1.25 is passed as 125; the factor itself would be cut to
// 1 on its way into the int.
QString fontSizeHeader(int percent);
// The count is shown as given, with no check of its range.
QString attachmentCount(int count);

} // namespace tessary::ReaderBarTexts
