// What the window's web features say to the person, in the service's language: download
// notices, the question before a page uses the microphone or camera, and the message after the
// page's process has ended too often.
#pragma once

namespace ruvo::gtk::web_texts {

inline constexpr const char* download_started = "Descargando";
inline constexpr const char* download_finished = "Descarga completada";
inline constexpr const char* download_failed = "No se pudo descargar";

inline constexpr const char* permission_title = "Permiso";
// printf form: the page's origin, then the devices ("el micrófono y la cámara").
inline constexpr const char* permission_question = "¿Permitir que %s use %s?";
inline constexpr const char* permission_allow = "Permitir";
inline constexpr const char* permission_refuse = "No permitir";
inline constexpr const char* microphone = "el micrófono";
inline constexpr const char* camera = "la cámara";
inline constexpr const char* device_separator = " y ";

inline constexpr const char* crash_message_title = "La página se ha cerrado";
inline constexpr const char* crash_message_text =
    "La página se ha cerrado varias veces seguidas por un error.";
inline constexpr const char* crash_retry_label = "Reintentar";

}  // namespace ruvo::gtk::web_texts
