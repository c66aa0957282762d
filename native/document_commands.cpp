/*
 * Loads and saves the config, usage and notes documents for the pages. Loads hand the document's
 * text on as JsonText, without building a Json value here; saves go through two helpers that turn
 * an error text into a Rejection and success into a JSON null.
 */
#include "document_commands.h"

namespace fern {

namespace {

Outcome save(const Document& doc, const Json& value) {
  if (auto error = save_document(doc, value)) return Rejection{*error};
  return Json(nullptr);
}

Outcome save_text(const Document& doc, std::string_view text) {
  if (auto error = save_document_text(doc, text)) return Rejection{*error};
  return Json(nullptr);
}

}  // namespace

Outcome cmd_load_config(CallContext&, const Args&) { return JsonText{load_document_text(kConfigDoc)}; }
Outcome cmd_save_config(CallContext&, const Args& a) { return save(kConfigDoc, a.any("cfg")); }
Outcome cmd_load_usage(CallContext&, const Args&) { return JsonText{load_document_text(kUsageDoc)}; }
Outcome cmd_save_usage(CallContext&, const Args& a) { return save(kUsageDoc, a.any("usage")); }
// Takes the value as text instead of Args, so no Json tree is needed here.
Outcome cmd_save_usage_text(CallContext&, std::string_view usage) { return save_text(kUsageDoc, usage); }
Outcome cmd_load_notes(CallContext&, const Args&) { return JsonText{load_document_text(kNotesDoc)}; }
Outcome cmd_save_notes(CallContext&, const Args& a) { return save(kNotesDoc, a.any("notes")); }
Outcome cmd_save_notes_text(CallContext&, std::string_view notes) { return save_text(kNotesDoc, notes); }

}  // namespace fern
