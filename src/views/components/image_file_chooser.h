// The file choosers that pick pictures: the cover's, the barcode photo's and the batch photos'.
#pragma once

class QFileDialog;

namespace vorla {

// Lets `dialog` offer the pictures the photo loader reads, under plain patterns
// ("Images (*.jpg *.jpeg *.png *.heic …)") that list a name in any letter case.
void offerImageFiles(QFileDialog &dialog);

} // namespace vorla
