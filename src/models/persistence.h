// Where the library store lives and how it is opened.
#pragma once

#include <QString>
#include <QUrl>

#include <memory>

namespace vorla {

class ModelContext;

namespace Persistence {

// The store file: VORLA_STORE when set and not empty, else Vorla/Vorla.store in the user's
// data folder (whose "Vorla" folder is created when missing). Computed on every call.
QUrl storeURL();
// Why VORLA_STORE names no library file, or an empty text: a path that ends in a slash
// ("…/Vorla.store/") is refused rather than read as another library.
QString storePathProblem();
// Opens or creates the store at storeURL() with every record loaded; throws StoreError,
// also with storePathProblem().
std::unique_ptr<ModelContext> makeContainer();

} // namespace Persistence

} // namespace vorla
