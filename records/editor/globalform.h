#pragma once
// The owner of a form that lives for the whole run under a global pointer the design names
// (Editmaske, liste, Infofenster). Create makes the form anew (freeing the one before) and sets
// the pointer; Free frees it and clears the pointer. The form is freed at the latest when the
// application's loop ends, while the application object still exists.
#include <QCoreApplication>

#include <memory>

template <class Form> class GlobalForm {
public:
    explicit GlobalForm(Form*& global) : global_(global) {}

    void Create()
    {
        Free();
        owned_ = std::make_unique<Form>();
        global_ = owned_.get();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, global_, [this] { Free(); });
    }

    void Free()
    {
        global_ = nullptr;
        owned_.reset();
    }

private:
    Form*& global_;
    std::unique_ptr<Form> owned_;
};
