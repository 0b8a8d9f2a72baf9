// The text of a failure: native rejections are texts already; anything else is described.
export function error_text(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
