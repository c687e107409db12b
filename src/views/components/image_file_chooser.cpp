#include "views/components/image_file_chooser.h"

#include "scanner/image_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

namespace vorla {

void offerImageFiles(QFileDialog &dialog)
{
    // Phones and cameras name their photos in capitals ("IMG_0001.HEIC"). Qt's own chooser
    // matches the patterns in any letter case; a platform chooser (GTK's) tells cases apart.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setNameFilter(QCoreApplication::translate("ImageFileChooser", "Images (%1)")
                             .arg(imageFilePatterns().join(u' ')));
}

} // namespace vorla
