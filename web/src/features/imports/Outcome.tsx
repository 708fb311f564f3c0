// The progress line and the failure of an import form.
export function ImportStatus({ status }: { status: string }) {
  return status ? (
    <span className="import-status" role="status">
      {status}
    </span>
  ) : null;
}

export function ImportError({ error }: { error: string }) {
  return error ? (
    <p className="import-error" role="alert">
      {error}
    </p>
  ) : null;
}
