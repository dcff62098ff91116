/*
 * Hands the draw's record to docx::GenAssignDoc and returns its status unchanged.
 */
#include "docx/result_doc.h"
#include "draw/draw.h"

namespace draw {

base::Status DefaultGenDoc(store::DrawRecord& his) { return docx::GenAssignDoc(his); }

}  // namespace draw
