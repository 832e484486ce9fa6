#pragma once
// A system library opened by its ABI name when first needed, not by the dynamic
// loader at every start. It stays open for the life of the process: its threads,
// handlers and callbacks may outlive any one user.
#include <QString>

class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets f to the function called name, or to nullptr (and the library to
    // incomplete) when the library lacks it.
    template <typename F>
    void resolve(F& f, const char* name)
    {
        f = reinterpret_cast<F>(symbol(name));
    }
    // Opened, and every function asked for was found.
    bool complete() const { return handle_ != nullptr && error_.isEmpty(); }
    QString error() const { return error_; }

private:
    void* symbol(const char* name);

    QString soname_;
    void* handle_ = nullptr;
    QString error_;
};
