/*
 * Keeps a KeyStore's tree of keys and values in step with its file on disk. Reads go through
 * Refresh, which loads the file again when its stamp (device, inode, size, modification time)
 * differs from the stamp last loaded. Each change goes through Mutate: it takes an flock on a
 * ".lock" file beside the store, reads the file again, applies the change to root_ and writes the
 * whole tree back. A Batch holds the store's recursive mutex and the writers' lock across several
 * changes, and writes once when the outermost batch ends. A file that cannot be read leaves an
 * empty tree and is reported once per stamp.
 */
#include "platform/keystore/KeyStore.h"

#include "platform/keystore/KeyStoreFormat.h"

#include "common/zorvan/Console.h"
#include "common/zorvan/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Platform {

namespace {

void ReportDamage(const std::string &path, const std::string &why)
{
    Zorvan::printConsole("Key store %s is damaged (%s); its settings are ignored.\n",
                         path.c_str(), why.c_str());
}

// A folder that was already there counts as made, since success is judged by the folder existing
// afterwards.
bool MakeFolders(const std::string &folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

// Reads the whole file behind fd, refusing one above the format's bound.
bool ReadAll(int fd, size_t expected, std::vector<uint8_t> &out)
{
    if (expected > KeyStoreMaxFileSize)
        return false;
    out.resize(expected);
    size_t got = 0;
    // Reading stops at end of file or at any error other than EINTR. A file shorter than its stat
    // size gives false, with out trimmed to the bytes that arrived.
    while (got < expected) {
        ssize_t n = read(fd, out.data() + got, expected - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    out.resize(got);
    return got == expected;
}

}  // namespace

KeyStore::KeyStore(std::string filePath) : path_(std::move(filePath)) {}

std::string KeyStore::ConfigFolder()
{
    if (const char *dir = std::getenv("QUINTAR_CONFIG_DIR"); dir && *dir)
        return dir;
    // An XDG_CONFIG_HOME that is not an absolute path is ignored. Without HOME the password
    // database is asked, and /tmp is used last.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/Quintar";
    const char *home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd *pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/Quintar";
}

KeyStore &KeyStore::User()
{
    // Never destroyed: settings may still be saved while other libraries'
    // static objects go away at exit.
    static std::mutex *guard = new std::mutex;
    static auto *stores = new std::map<std::string, std::unique_ptr<KeyStore>>;
    std::string path = ConfigFolder() + "/" + FileName;
    std::lock_guard lock(*guard);
    // The map is keyed by the full file path, so a new folder gets a new store. Map nodes and the
    // objects behind the unique_ptrs never move, so the references already handed out stay valid.
    auto &store = (*stores)[path];
    if (!store)
        store = std::make_unique<KeyStore>(path);
    return *store;
}

KeyStore::FileStamp KeyStore::StampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    // For example, 12 s and 500 ns give 12000000500.
    stamp.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

KeyStore::FileStamp KeyStore::Stamp() const
{
    struct stat st;
    // A missing file gives a stamp with exists false, so a file that appears later differs from it
    // and is loaded.
    return stat(path_.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

void KeyStore::Refresh(bool force)
{
    // A batch holds the writers' lock: the file cannot change under it, and
    // re-reading would drop the batch's changes.
    if (batchDepth_ > 0 && batchLock_ >= 0)
        return;
    FileStamp now = Stamp();
    // The first Refresh always loads, because loaded_ starts empty.
    if (force || !loaded_ || !(*loaded_ == now))
        Load(now);
}

bool KeyStore::Load(const FileStamp &seen)
{
    // The tree is cleared first, so every failure below leaves an empty store.
    root_ = KeyNode{};
    damaged_ = false;
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The absence or failure is remembered under the stamp seen, so later Refresh calls open
        // the file again only when it changes.
        loaded_ = seen;
        if (errno == ENOENT)
            return true;
        // Unreadable (permissions, a folder in its place...): as damaged.
        NoteDamage(seen, "cannot be opened");
        return false;
    }
    // The stamp of what is actually read, in case the file was replaced
    // between the look and the open.
    FileStamp stamp;
    struct stat st;
    std::vector<uint8_t> image;
    std::string error;
    bool ok = false;
    if (fstat(fd, &st) == 0) {
        stamp = StampOf(st);
        if (!S_ISREG(st.st_mode))
            error = "not a regular file";
        else if (st.st_size < 0 || size_t(st.st_size) > KeyStoreMaxFileSize)
            error = "file too large";
        else if (!ReadAll(fd, size_t(st.st_size), image))
            error = "read error";
        else
            ok = DecodeKeyStore(image, root_, error);
    } else {
        error = "cannot be examined";
    }
    close(fd);
    // The stamp is recorded even on failure, so a damaged file is read again only once it is
    // replaced, not at every access.
    loaded_ = stamp;
    if (ok) {
        // With no damage remembered, a later damaged file is reported even if its stamp matches an
        // earlier one.
        reportedDamage_.reset();
        return true;
    }
    NoteDamage(stamp, error);
    return false;
}

void KeyStore::NoteDamage(const FileStamp &stamp, const std::string &why)
{
    root_ = KeyNode{};
    damaged_ = true;
    // Once per damaged file, not at every look at it.
    if (!reportedDamage_ || !(*reportedDamage_ == stamp)) {
        reportedDamage_ = stamp;
        ReportDamage(path_, why);
    }
}

int KeyStore::LockWriters()
{
    // The folder may not exist before the first save, and the lock file lives in it.
    if (!MakeFolders(Zorvan::FolderOfPath(path_)))
        return -1;
    std::string lockPath = path_ + ".lock";
    // The lock file is created when missing and left in place. The flock on it lasts until this
    // descriptor is closed.
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Another program changes its settings in milliseconds: two seconds is
    // one that stopped holding the lock, and the change is given up then
    // (as a save is) rather than holding this program up without end.
    for (int tries = 0;; ++tries) {
        // Each failed try sleeps 10 ms, so the 200th retry comes after about two seconds. Errors
        // other than EWOULDBLOCK and EINTR give up at once, without a console line.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (errno == EWOULDBLOCK && tries >= 200) {
            Zorvan::printConsole("The settings in %s were not saved: another program has held them for over two "
                                 "seconds. Close the other program and change the setting again.\n",
                                 path_.c_str());
            break;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return -1;
}

bool KeyStore::WriteFile()
{
    // The image is built before the disk is touched, so an oversized tree fails and leaves the
    // file as it was.
    std::vector<uint8_t> image = EncodeKeyStore(root_);
    if (image.size() > KeyStoreMaxFileSize)
        return false;
    struct stat old;
    // Only a regular file is kept aside, under the ".damaged" name.
    if (damaged_ && stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        std::string keep = path_ + ".damaged";
        std::rename(path_.c_str(), keep.c_str());
    }
    struct stat st;
    if (!Zorvan::WriteFileReplacing(path_, image, 0600) || stat(path_.c_str(), &st) != 0)
        return false;
    // The stamp of the file just written is recorded, so the next Refresh does not read this
    // process's own write back.
    loaded_ = StampOf(st);
    damaged_ = false;
    reportedDamage_.reset();
    return true;
}

KeyStore::Batch::Batch(KeyStore &store) : store_(store)
{
    // The mutex is held from here until the destructor, so other threads wait for the whole batch.
    // Because it is recursive, the store's own calls still work inside the batch on this thread.
    store_.mutex_.lock();
    if (store_.batchDepth_ == 0) {
        // A lock that cannot be had (-1) still lets the batch run, but Mutate then refuses every
        // change in it.
        int lock = store_.LockWriters();
        // Read while batchLock_ is still unset: Refresh skips the reading
        // inside a batch.
        store_.Refresh(true);
        store_.batchLock_ = lock;
        store_.batchDirty_ = false;
    }
    ++store_.batchDepth_;
}

KeyStore::Batch::~Batch()
{
    if (--store_.batchDepth_ == 0) {
        // When the write fails, the stamp is forgotten, so the next access reads the file again
        // and the unwritten changes leave memory as well.
        if (store_.batchDirty_ && (store_.batchLock_ < 0 || !store_.WriteFile()))
            store_.loaded_.reset();
        if (store_.batchLock_ >= 0)
            close(store_.batchLock_);
        store_.batchLock_ = -1;
    }
    store_.mutex_.unlock();
}

template <class Change> bool KeyStore::Mutate(Change &&change)
{
    // Inside a batch, the tree read when the batch began is changed directly; the held lock keeps
    // the file from changing meanwhile.
    if (batchDepth_ > 0) {
        // Without the lock the batch's changes could not be written.
        if (batchLock_ < 0 || !change(root_))
            return false;
        batchDirty_ = true;
        return true;
    }
    int lock = LockWriters();
    if (lock < 0)
        return false;
    // The file is read again under the lock, so the change lands on what other processes have
    // written since the last read.
    Refresh(true);
    bool ok = change(root_);
    if (ok && !WriteFile()) {
        // The tree now differs from the file: read the file again next time.
        loaded_.reset();
        ok = false;
    }
    // Closing the descriptor releases the flock.
    close(lock);
    return ok;
}

KeyStore::OpenResult KeyStore::OpenKey(std::string_view path, bool create)
{
    std::lock_guard guard(mutex_);
    auto names = SplitKeyPath(path);
    Refresh(true);
    if (root_.Find(names))
        return OpenResult::Opened;
    if (!create)
        return OpenResult::Failed;
    // Names are checked only when creating, so an existing key opens whatever its name.
    for (const auto &name : names)
        if (!KeyStoreNameAllowed(name))
            return OpenResult::Failed;
    bool created = false;
    bool ok = Mutate([&](KeyNode &root) {
        root.FindOrCreate(names, &created);
        return created;  // someone else made it meanwhile: nothing to write
    });
    if (ok)
        return OpenResult::Created;
    // Mutate re-read the file, so a key another process made meanwhile is found here and reported
    // as Opened.
    return root_.Find(names) ? OpenResult::Opened : OpenResult::Failed;
}

bool KeyStore::KeyExists(std::string_view path)
{
    std::lock_guard guard(mutex_);
    Refresh();
    return root_.Find(SplitKeyPath(path)) != nullptr;
}

std::optional<KeyValue> KeyStore::GetValue(std::string_view path, std::string_view name)
{
    std::lock_guard guard(mutex_);
    Refresh();
    KeyNode *key = root_.Find(SplitKeyPath(path));
    if (!key)
        return std::nullopt;
    auto it = key->values.find(name);
    if (it == key->values.end())
        return std::nullopt;
    return it->second;
}

bool KeyStore::SetValue(std::string_view path, std::string_view name, ValueType type,
                        const void *data, size_t size)
{
    // A DWord must be exactly 4 bytes. A size of 0 with null data stores an empty value.
    if (!KeyStoreNameAllowed(name) || (type == ValueType::DWord && size != 4) || (size && !data))
        return false;
    std::lock_guard guard(mutex_);
    auto names = SplitKeyPath(path);
    return Mutate([&](KeyNode &root) {
        KeyNode *key = root.Find(names);
        if (!key)
            return false;
        KeyValue value;
        value.type = type;
        const auto *bytes = static_cast<const uint8_t *>(data);
        value.data.assign(bytes, bytes + size);
        auto it = key->values.find(name);
        // An existing value is replaced whatever its earlier type.
        if (it != key->values.end())
            it->second = std::move(value);
        else
            key->values.emplace(std::string(name), std::move(value));
        return true;
    });
}

template <auto Member> bool KeyStore::EraseFrom(const std::vector<std::string> &keyNames, std::string_view name)
{
    std::lock_guard guard(mutex_);
    return Mutate([&](KeyNode &root) {
        KeyNode *key = root.Find(keyNames);
        if (!key)
            return false;
        // Member selects the values map or the subkeys map of the key; both are looked up by name.
        auto &entries = key->*Member;
        auto it = entries.find(name);
        if (it == entries.end())
            return false;
        entries.erase(it);
        return true;
    });
}

bool KeyStore::DeleteValue(std::string_view path, std::string_view name)
{
    return EraseFrom<&KeyNode::values>(SplitKeyPath(path), name);
}

bool KeyStore::DeleteKey(std::string_view path)
{
    auto names = SplitKeyPath(path);
    // The root cannot be deleted. For example, "a/b" removes subkey "b" from key "a", with
    // everything below it.
    if (names.empty())
        return false;
    std::string last = names.back();
    names.pop_back();
    return EraseFrom<&KeyNode::subkeys>(names, last);
}

template <auto Member> std::vector<std::string> KeyStore::NamesIn(std::string_view path)
{
    std::lock_guard guard(mutex_);
    // Only a stamp check here, unlike OpenKey and the changes.
    Refresh();
    std::vector<std::string> names;
    // A missing key gives an empty list.
    if (KeyNode *key = root_.Find(SplitKeyPath(path)))
        for (const auto &entry : key->*Member)
            names.push_back(entry.first);
    return names;
}

std::vector<std::string> KeyStore::SubkeyNames(std::string_view path)
{
    return NamesIn<&KeyNode::subkeys>(path);
}

std::vector<std::string> KeyStore::ValueNames(std::string_view path)
{
    return NamesIn<&KeyNode::values>(path);
}

}  // namespace Platform
