/*
 * Ties the page's load and save commands to the document store: loads pass on the stored text
 * unparsed, and saves take either a parsed value or the page's own checked text.
 */
#include "commands/document_commands.h"

namespace fern {

namespace {

// A save's answer: null, or the store's error as the rejection.
Outcome saved(std::optional<std::string> error) {
  // An error present means the save failed; its text becomes the rejection unchanged.
  if (error) return Rejection{*error};
  return Json(nullptr);
}

}  // namespace

Outcome cmd_load_config(CallContext&, const Args&) { return JsonText{load_document_text(kConfigDoc)}; }
Outcome cmd_save_config(CallContext&, const Args& a) { return saved(save_document(kConfigDoc, a.any("cfg"))); }
Outcome cmd_load_usage(CallContext&, const Args&) { return JsonText{load_document_text(kUsageDoc)}; }
Outcome cmd_save_usage(CallContext&, const Args& a) { return saved(save_document(kUsageDoc, a.any("usage"))); }
// Writes the same document as cmd_save_usage, so both routes must keep naming kUsageDoc.
Outcome cmd_save_usage_text(CallContext&, const CheckedJson& usage) { return saved(save_document_text(kUsageDoc, usage)); }
Outcome cmd_load_notes(CallContext&, const Args&) { return JsonText{load_document_text(kNotesDoc)}; }
Outcome cmd_save_notes(CallContext&, const Args& a) { return saved(save_document(kNotesDoc, a.any("notes"))); }
Outcome cmd_save_notes_text(CallContext&, const CheckedJson& notes) { return saved(save_document_text(kNotesDoc, notes)); }

}  // namespace fern
