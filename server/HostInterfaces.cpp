/*
 * Describes the host's application, document, sheet and frame interfaces as tables of members and
 * turns each into a ClassExporter through face. Given a dispatch table, face takes each id from it
 * by name and leaves out members the table lacks; without one it offers every row and numbers them
 * by position. hostFaceByInterface picks among faces built once with the default argument.
 */
#include "HostInterfaces.h"

namespace server {

using automation::InvokeKind;
using W = WireType;

namespace {

struct Member {
    const char* name;
    std::vector<WireArg> args;
    WireType result;
    QString resultInterface = {}; // for an object result: its interface
};

// Numbers the members from 1 when there is no table to take the dispatch ids from.
std::shared_ptr<ClassExporter> face(const char* dispatchInterface, const char* dbusInterface, const char* pathSegment,
                                    const automation::DispatchTable* dispatch, const std::vector<Member>& members) {
    // The program id is empty, so findByProgId never returns such a face; the registry tells these
    // apart by dispatch interface.
    auto e = std::make_shared<ClassExporter>(QString(), QString::fromLatin1(dispatchInterface),
                                             QString::fromLatin1(dbusInterface), QString::fromLatin1(pathSegment));
    int32_t next = 1;
    for (const auto& m : members) {
        // Without a table the id is the row's position: in the application list RevisionNumber
        // gets 1, SetAddinCallbackInfo 2 and AddMenuItem 3. Inserting or moving a row therefore
        // shifts the ids of the rows after it, so both ends of a call must agree on the order.
        int32_t dispid = next++;
        if (dispatch) {
            const automation::DispatchMember* d = dispatch->findByName(m.name);
            if (!d)
                continue; // the exported object lacks it: not offered
            dispid = d->dispid;
        }
        // Each row becomes a Method, even one that only reads a value, so a lookup by id with the
        // kind PropertyGet does not find it.
        ExportedMethod method{QString::fromLatin1(m.name), dispid, InvokeKind::Method, m.args, m.result, {}};
        method.resultInterface = m.resultInterface;
        e->addMethod(std::move(method));
    }
    return e;
}

// These must match the D-Bus names passed to face below, because hostFaceByInterface compares
// against those. They are built during static initialization, so the face functions should not be
// called from another file's static initializer, which may run earlier.
const QString Document = QStringLiteral("org.corvane.Document");
const QString Sheet = QStringLiteral("org.corvane.Sheet");
const QString Frame = QStringLiteral("org.corvane.Frame");

} // namespace

// Arguments marked true are sent by the caller and also come back after the result. OpenDoc6 takes
// "siisii" and is described as returning "(so)", then errors and warnings as "i" each. The add-in
// argument of SetAddinCallbackInfo is a PeerObject, so its row also names the interface on which
// the caller's object answers.
std::shared_ptr<const ClassExporter> hostApplicationFace(const automation::DispatchTable* dispatch) {
    auto e =
        face("Application", "org.corvane.Application", "Application", dispatch,
             {
                 {"RevisionNumber", {}, W::String},
                 {"SetAddinCallbackInfo",
                  {{"moduleInstance", W::Int32},
                   {"addin", W::PeerObject, false, QStringLiteral("org.tavrello.Tavrello.Application")},
                   {"cookie", W::Int32}},
                  W::Bool},
                 {"AddMenuItem",
                  {{"docType", W::Int32},
                   {"cookie", W::Int32},
                   {"item", W::String},
                   {"position", W::Int32},
                   {"callback", W::String},
                   {"enableMethod", W::String},
                   {"hint", W::String}},
                  W::Bool},
                 {"RemoveMenuItem", {{"docType", W::Int32}, {"item", W::String}, {"callback", W::String}}, W::Bool},
                 {"GetUserPreference", {{"preference", W::Int32}, {"value", W::Variant}}, W::Variant},
                 {"GetProcessID", {}, W::Int32},
                 {"ActiveDoc", {}, W::Object, Document},
                 {"Frame", {}, W::Object, Frame},
                 {"GetCurrentLanguage", {}, W::String},
                 {"ActivateDoc2",
                  {{"fileName", W::String}, {"option", W::Int32}, {"errors", W::Int32, true}},
                  W::Object,
                  Document},
                 {"OpenDoc6",
                  {{"path", W::String},
                   {"type", W::Int32},
                   {"options", W::Int32},
                   {"configuration", W::String},
                   {"errors", W::Int32, true},
                   {"warnings", W::Int32, true}},
                  W::Object,
                  Document},
                 {"CloseDoc", {{"title", W::String}}, W::Bool},
                 {"ExitApp", {}, W::None},
                 {"GetOpenFileName",
                  {{"title", W::String},
                   {"initialFile", W::String},
                   {"filter", W::String},
                   {"options", W::Int32, true},
                   {"configuration", W::String, true},
                   {"displayName", W::String, true}},
                  W::String},
                 {"LastErrorText", {}, W::String},
             });
    // Visible is added apart from the table because face makes only methods, while this needs a
    // D-Bus property with GetVisible and SetVisible. A table that lacks it means it is not
    // offered; with no table it gets 100, clear of the positions 1 to 15 used by the rows above.
    const automation::DispatchMember* visible = dispatch ? dispatch->findByName("Visible") : nullptr;
    if (!dispatch || visible)
        e->addProperty({QStringLiteral("Visible"), visible ? visible->dispid : 100, W::Bool, true});
    return e;
}

// GetCurrentSheet names the interface of the object it returns, while GetActiveSketch2 leaves
// resultInterface empty, so nothing in this face says what its object answers on. SelectByID takes
// "ssddd": two strings, then three doubles.
std::shared_ptr<const ClassExporter> hostDocumentFace(const automation::DispatchTable* dispatch) {
    return face("Document", "org.corvane.Document", "Document", dispatch,
                {
                    {"GetPathName", {}, W::String},
                    {"ForceRebuild", {}, W::Bool},
                    {"GetTitle", {}, W::String},
                    {"GetCurrentSheet", {}, W::Object, Sheet},
                    {"ActivateSheet", {{"name", W::String}}, W::Bool},
                    {"SelectByID",
                     {{"name", W::String}, {"type", W::String}, {"x", W::Double}, {"y", W::Double}, {"z", W::Double}},
                     W::Bool},
                    {"ViewZoomToSelection", {}, W::None},
                    {"GraphicsRedraw2", {}, W::None},
                    {"SaveBMP", {{"path", W::String}, {"width", W::Int32}, {"height", W::Int32}}, W::Bool},
                    {"GetBlockingState", {}, W::Int32},
                    {"GetType", {}, W::Int32},
                    {"GetActiveSketch2", {}, W::Object},
                });
}

// If a given table lacks GetName, the result is still a face, only without methods, never null.
std::shared_ptr<const ClassExporter> hostSheetFace(const automation::DispatchTable* dispatch) {
    return face("Sheet", "org.corvane.Sheet", "Sheet", dispatch, {{"GetName", {}, W::String}});
}

// EnableWindow has the result None, so its description has no output argument. Without a table
// GetHWnd is 1 and EnableWindow 2.
std::shared_ptr<const ClassExporter> hostFrameFace(const automation::DispatchTable* dispatch) {
    return face("Frame", "org.corvane.Frame", "Frame", dispatch,
                {{"GetHWnd", {}, W::Int32}, {"EnableWindow", {{"enable", W::Bool}}, W::None}});
}

std::shared_ptr<const ClassExporter> hostFaceByInterface(const QString& dbusInterface) {
    // Built on the first call and shared by later ones. The elements point to const exporters, so
    // a caller cannot add members to a face that others are using.
    static const std::shared_ptr<const ClassExporter> faces[] = {hostApplicationFace(), hostDocumentFace(),
                                                                 hostSheetFace(), hostFrameFace()};
    for (const auto& f : faces)
        if (f->dbusInterface() == dbusInterface)
            return f;
    // An unknown or empty interface name ends here, since each of the faces has a name; callers
    // must check for null.
    return nullptr;
}

} // namespace server
