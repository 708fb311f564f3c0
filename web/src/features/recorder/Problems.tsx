// The failures a recorder or agent view shows: the last refused action and the tool's errors.
export function Problems({ problem, errors }: { problem: string | null; errors: readonly string[] }) {
  return (
    <>
      {problem && (
        <p className="recorder-problem" role="alert">
          {problem}
        </p>
      )}
      {errors.length > 0 && (
        <ul className="recorder-errors" role="alert">
          {errors.map((text, index) => (
            <li key={index}>{text}</li>
          ))}
        </ul>
      )}
    </>
  );
}
