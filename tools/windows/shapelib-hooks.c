/* The file hooks that shapelib's own safileio.c gives, for the Windows build:
 * GDAL's copy of shapelib, the one Debian's sources carry, reads files through
 * GDAL instead. Names are UTF-8 and opened as UTF-16, so that a folder with
 * Cyrillic letters opens whatever the system's ANSI code page. */
#include "shapefil.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static wchar_t* Utf16(const char* name) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, NULL, 0);
    wchar_t* wide = n > 0 ? malloc(sizeof(wchar_t) * n) : NULL;
    if (wide && MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, n) <= 0) {
        free(wide);
        wide = NULL;
    }
    return wide;
}

static SAFile Open(const char* name, const char* access) {
    wchar_t* wname = Utf16(name);
    wchar_t* waccess = Utf16(access);
    FILE* f = wname && waccess ? _wfopen(wname, waccess) : NULL;
    free(wname);
    free(waccess);
    return (SAFile)f;
}

static SAOffset Read(void* p, SAOffset size, SAOffset n, SAFile f) {
    return (SAOffset)fread(p, (size_t)size, (size_t)n, (FILE*)f);
}

static SAOffset Write(void* p, SAOffset size, SAOffset n, SAFile f) {
    return (SAOffset)fwrite(p, (size_t)size, (size_t)n, (FILE*)f);
}

static SAOffset Seek(SAFile f, SAOffset offset, int whence) {
    return (SAOffset)_fseeki64((FILE*)f, (__int64)offset, whence);
}

static SAOffset Tell(SAFile f) {
    return (SAOffset)_ftelli64((FILE*)f);
}

static int Flush(SAFile f) {
    return fflush((FILE*)f);
}

static int Close(SAFile f) {
    return fclose((FILE*)f);
}

static int Remove(const char* name) {
    wchar_t* wname = Utf16(name);
    const int r = wname ? _wremove(wname) : -1;
    free(wname);
    return r;
}

static void Error(const char* message) {
    fprintf(stderr, "%s\n", message);
}

static double Atof(const char* text) {
    return atof(text);
}

void SASetupDefaultHooks(SAHooks* hooks) {
    hooks->FOpen = Open;
    hooks->FRead = Read;
    hooks->FWrite = Write;
    hooks->FSeek = Seek;
    hooks->FTell = Tell;
    hooks->FFlush = Flush;
    hooks->FClose = Close;
    hooks->Remove = Remove;
    hooks->Error = Error;
    hooks->Atof = Atof;
}

void SASetupUtf8Hooks(SAHooks* hooks) {
    SASetupDefaultHooks(hooks);
}
