#include "document_commands.h"

namespace fern {

namespace {

Outcome save(const Document& doc, const Json& value) {
  if (auto error = save_document(doc, value)) return Rejection{*error};
  return Json(nullptr);
}

}  // namespace

Outcome cmd_load_config(CallContext&, const Args&) { return JsonText{load_document_text(kConfigDoc)}; }
Outcome cmd_save_config(CallContext&, const Args& a) { return save(kConfigDoc, a.any("cfg")); }
Outcome cmd_load_usage(CallContext&, const Args&) { return JsonText{load_document_text(kUsageDoc)}; }
Outcome cmd_save_usage(CallContext&, const Args& a) { return save(kUsageDoc, a.any("usage")); }
Outcome cmd_load_notes(CallContext&, const Args&) { return JsonText{load_document_text(kNotesDoc)}; }
Outcome cmd_save_notes(CallContext&, const Args& a) { return save(kNotesDoc, a.any("notes")); }

}  // namespace fern
