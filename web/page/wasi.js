// The little of WASI that the show's wasm asks for, on files held in memory: a preopened "/",
// the show's folder fetched into it, reading only. Standard output and error go to `output`.
// Works in a page and in node (the benchmark), as it needs nothing of either.
const ESUCCESS = 0, EBADF = 8, EINVAL = 28, EISDIR = 31, ENOENT = 44, ENOSYS = 52, ENOTDIR = 54, EACCES = 2;
const FILETYPE_CHARACTER_DEVICE = 2, FILETYPE_DIRECTORY = 3, FILETYPE_REGULAR_FILE = 4;
const O_CREAT = 1, O_DIRECTORY = 2, O_EXCL = 4, O_TRUNC = 8;

export class ProgramEnded extends Error {
  constructor(exitCode) {
    super(`program ended with ${exitCode}`);
    this.exitCode = exitCode;
  }
}

export class MemoryFiles {
  // `files`: { "show/music.mod": Uint8Array, ... }; folders follow from the names. `opened` is
  // told the name of every file opened.
  constructor(files, output, opened = () => {}) {
    this.opened = opened;
    this.files = new Map(Object.entries(files));
    this.folders = new Set(['']);
    for (const name of this.files.keys()) {
      const parts = name.split('/');
      for (let i = 1; i < parts.length; ++i) this.folders.add(parts.slice(0, i).join('/'));
    }
    this.output = output;
    this.open = new Map([[3, { folder: '', position: 0 }]]);  // 3: the preopened "/"
    this.nextFd = 4;
    this.memory = null;
  }

  bytes() { return new Uint8Array(this.memory.buffer); }
  view() { return new DataView(this.memory.buffer); }
  text(pointer, length) { return new TextDecoder().decode(this.bytes().subarray(pointer, pointer + length)); }

  resolve(fd, pointer, length) {
    const base = this.open.get(fd);
    if (!base || base.folder === undefined) return null;
    const parts = [];
    for (const part of (base.folder + '/' + this.text(pointer, length)).split('/')) {
      if (part === '' || part === '.') continue;
      if (part === '..') parts.pop(); else parts.push(part);
    }
    return parts.join('/');
  }

  imports() {
    const wasi = {
      environ_sizes_get: (countPointer, sizePointer) => {
        this.view().setUint32(countPointer, 0, true);
        this.view().setUint32(sizePointer, 0, true);
        return ESUCCESS;
      },
      environ_get: () => ESUCCESS,
      args_sizes_get: (countPointer, sizePointer) => wasi.environ_sizes_get(countPointer, sizePointer),
      args_get: () => ESUCCESS,
      proc_exit: (code) => { throw new ProgramEnded(code); },
      fd_prestat_get: (fd, pointer) => {
        if (fd !== 3) return EBADF;
        this.view().setUint8(pointer, 0);
        this.view().setUint32(pointer + 4, 1, true);
        return ESUCCESS;
      },
      fd_prestat_dir_name: (fd, pointer, length) => {
        if (fd !== 3) return EBADF;
        if (length >= 1) this.bytes()[pointer] = '/'.charCodeAt(0);
        return ESUCCESS;
      },
      fd_fdstat_get: (fd, pointer) => {
        const entry = this.open.get(fd);
        let type = FILETYPE_CHARACTER_DEVICE;
        if (entry) type = entry.folder !== undefined ? FILETYPE_DIRECTORY : FILETYPE_REGULAR_FILE;
        else if (fd > 2) return EBADF;
        const view = this.view();
        view.setUint8(pointer, type);
        view.setUint16(pointer + 2, 0, true);
        view.setBigUint64(pointer + 8, 0xFFFFFFFFFFFFFFFFn, true);
        view.setBigUint64(pointer + 16, 0xFFFFFFFFFFFFFFFFn, true);
        return ESUCCESS;
      },
      fd_fdstat_set_flags: () => ESUCCESS,
      path_open: (fd, dirflags, pointer, length, oflags, rightsBase, rightsInheriting, fdflags, fdPointer) => {
        const name = this.resolve(fd, pointer, length);
        if (name === null) return EBADF;
        if (oflags & (O_CREAT | O_EXCL | O_TRUNC)) return EACCES;  // the show's folder is read-only
        let entry;
        if (this.folders.has(name)) entry = { folder: name, position: 0 };
        else if (this.files.has(name)) {
          if (oflags & O_DIRECTORY) return ENOTDIR;
          entry = { data: this.files.get(name), position: 0 };
          this.opened(name);
        } else return ENOENT;
        const newFd = this.nextFd++;
        this.open.set(newFd, entry);
        this.view().setUint32(fdPointer, newFd, true);
        return ESUCCESS;
      },
      fd_close: (fd) => (this.open.delete(fd) ? ESUCCESS : EBADF),
      fd_read: (fd, iovs, iovsLength, readPointer) => {
        const entry = this.open.get(fd);
        if (!entry) return EBADF;
        if (!entry.data) return EISDIR;
        const view = this.view(), bytes = this.bytes();
        let total = 0;
        for (let i = 0; i < iovsLength; ++i) {
          const base = view.getUint32(iovs + i * 8, true), length = view.getUint32(iovs + i * 8 + 4, true);
          const chunk = entry.data.subarray(entry.position, entry.position + length);
          bytes.set(chunk, base);
          entry.position += chunk.length;
          total += chunk.length;
          if (chunk.length < length) break;
        }
        view.setUint32(readPointer, total, true);
        return ESUCCESS;
      },
      fd_seek: (fd, offset, whence, resultPointer) => {
        const entry = this.open.get(fd);
        if (!entry || !entry.data) return EBADF;
        const base = [0, entry.position, entry.data.length][whence];
        if (base === undefined) return EINVAL;
        const position = base + Number(offset);
        if (position < 0) return EINVAL;
        entry.position = position;
        this.view().setBigUint64(resultPointer, BigInt(position), true);
        return ESUCCESS;
      },
      fd_write: (fd, iovs, iovsLength, writtenPointer) => {
        if (fd !== 1 && fd !== 2) return EBADF;
        const view = this.view();
        let text = '', total = 0;
        for (let i = 0; i < iovsLength; ++i) {
          const base = view.getUint32(iovs + i * 8, true), length = view.getUint32(iovs + i * 8 + 4, true);
          text += this.text(base, length);
          total += length;
        }
        this.output(fd, text);
        view.setUint32(writtenPointer, total, true);
        return ESUCCESS;
      },
      path_filestat_get: (fd, flags, pointer, length, statPointer) => {
        const name = this.resolve(fd, pointer, length);
        if (name === null) return EBADF;
        const isFolder = this.folders.has(name);
        if (!isFolder && !this.files.has(name)) return ENOENT;
        const view = this.view();
        for (let i = 0; i < 64; i += 8) view.setBigUint64(statPointer + i, 0n, true);
        view.setUint8(statPointer + 16, isFolder ? FILETYPE_DIRECTORY : FILETYPE_REGULAR_FILE);
        view.setBigUint64(statPointer + 24, 1n, true);
        view.setBigUint64(statPointer + 32, BigInt(isFolder ? 0 : this.files.get(name).length), true);
        return ESUCCESS;
      },
      fd_readdir: (fd, buffer, bufferLength, cookie, usedPointer) => {
        const entry = this.open.get(fd);
        if (!entry || entry.folder === undefined) return EBADF;
        const prefix = entry.folder === '' ? '' : entry.folder + '/';
        const names = [];
        for (const name of [...this.folders, ...this.files.keys()]) {
          if (name !== entry.folder && name.startsWith(prefix) && !name.slice(prefix.length).includes('/')) names.push(name);
        }
        const bytes = this.bytes(), view = this.view();
        let used = 0;
        for (let i = Number(cookie); i < names.length && used < bufferLength; ++i) {
          const encoded = new TextEncoder().encode(names[i].slice(prefix.length));
          const record = new Uint8Array(24 + encoded.length);
          const recordView = new DataView(record.buffer);
          recordView.setBigUint64(0, BigInt(i + 1), true);
          recordView.setBigUint64(8, BigInt(i + 1), true);
          recordView.setUint32(16, encoded.length, true);
          recordView.setUint8(20, this.folders.has(names[i]) ? FILETYPE_DIRECTORY : FILETYPE_REGULAR_FILE);
          record.set(encoded, 24);
          const room = Math.min(record.length, bufferLength - used);  // the last may be cut: WASI's rule
          bytes.set(record.subarray(0, room), buffer + used);
          used += room;
        }
        view.setUint32(usedPointer, used, true);
        return ESUCCESS;
      },
    };
    return new Proxy(wasi, { get: (target, name) => target[name] ?? (() => ENOSYS) });
  }
}
