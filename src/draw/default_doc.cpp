#include "docx/result_doc.h"
#include "draw/draw.h"

namespace draw {

base::Status DefaultGenDoc(store::InspactHis& his) { return docx::GenAssginDoc(his); }

}  // namespace draw
