// What the window's web features say to the person, in the person's language: download notices,
// the question before a page uses the microphone or camera, and the message after the page's
// process has ended too often.
#pragma once

#include "base/translation.h"

namespace ruvo::gtk::web_texts {

inline const char* download_started() { return tr("Downloading"); }
inline const char* download_finished() { return tr("Download finished"); }
inline const char* download_failed() { return tr("Download failed"); }

inline const char* permission_title() { return tr("Permission"); }
// printf form: the page's origin, then the devices ("the microphone and the camera").
inline const char* permission_question() { return tr("Allow %s to use %s?"); }
inline const char* permission_allow() { return tr("Allow"); }
inline const char* permission_refuse() { return tr("Don't Allow"); }
inline const char* microphone() { return tr("the microphone"); }
inline const char* camera() { return tr("the camera"); }
inline const char* device_separator() { return tr(" and "); }

inline const char* crash_message_title() { return tr("The page has closed"); }
inline const char* crash_message_text() {
  return tr("The page has closed several times in a row because of an error.");
}
inline const char* crash_retry_label() { return tr("Try Again"); }

}  // namespace ruvo::gtk::web_texts
