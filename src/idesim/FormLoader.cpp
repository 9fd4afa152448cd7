#include "idesim/FormLoader.h"

#include "idesim/SimIde.h"

namespace zemfa::ide {

namespace {
[[noreturn]] void LoaderNotYet() {
    throw EIdeError("Form loading is not offered yet");
}
} // namespace

void RegisterPropertySetter(TPropertySetter) {
    LoaderNotYet();
}
void RegisterDesignClasses() {}
void LoadForm(TDesignRoot&, const TFormObject&) {
    LoaderNotYet();
}
void SetPropertyText(TDesignRoot&, TComponent&, const String&, const String&) {
    LoaderNotYet();
}
String GetPropertyText(const TComponent&, const String&) {
    LoaderNotYet();
}
std::vector<std::pair<String, String>> DesignProperties(const TComponent&) {
    LoaderNotYet();
}

} // namespace zemfa::ide
