#include "draw/draw.h"

namespace draw {

// Replaced by docx::GenAssginDoc once the document writer is in the tree.
base::Status DefaultGenDoc(store::InspactHis& his) { return base::Err("result document writer not built"); }

}  // namespace draw
