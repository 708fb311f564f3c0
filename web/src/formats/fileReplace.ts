// Whole-file replacement for files another reader may open at any time (the preference files,
// whose `disableHealthCheck` the back end reads at start): the text is written beside the file
// and renamed over it, so no reader and no crash mid-write sees a torn file. Replacements of
// one file run in the order they were asked for, so the last one asked for wins.

export interface FileOperations {
  write(path: string, text: string): Promise<void>;
  rename(from: string, to: string): Promise<void>;
  remove(path: string): Promise<void>;
}

export function makeFileReplacer(
  files: FileOperations,
  uniqueSuffix: () => string = () => crypto.randomUUID(),
): (file: string, text: string) => Promise<void> {
  const pending = new Map<string, Promise<void>>();
  return (file, text) => {
    const previous = pending.get(file) ?? Promise.resolve();
    const next = previous
      .catch(() => undefined) // an earlier failure was reported to its own caller
      .then(async () => {
        const temporary = `${file}.${uniqueSuffix()}.tmp`;
        await files.write(temporary, text);
        try {
          await files.rename(temporary, file);
        } catch (error) {
          await files.remove(temporary).catch(() => undefined);
          throw error;
        }
      });
    pending.set(file, next);
    const forget = () => {
      if (pending.get(file) === next) pending.delete(file);
    };
    next.then(forget, forget);
    return next;
  };
}
