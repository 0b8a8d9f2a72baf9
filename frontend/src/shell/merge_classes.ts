import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Joins class values (texts, numbers, arrays, objects of flags) and lets the later of two
// conflicting utility classes win.
export function merge_classes(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
