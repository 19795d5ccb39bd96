// The save of a modal form: one at a time, the form closes when it succeeds, and a failure's own
// text becomes the form's error while the fields stay as typed.
import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../api/api';
import { frenchError } from './nativeTexts';

export interface FormSave {
  saving: boolean;
  error: string | null;
  /** Shows `problem` when there is one and sends nothing; else runs `save`. */
  submit: (problem: string | null, save: () => Promise<unknown>) => Promise<void>;
}

export function useFormSave(onClose: () => void): FormSave {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Enter in a field while a save runs would send the same record twice.
  const busy = useRef(false);
  // A save that ends after this form was closed must not close a form opened since.
  const open = useRef(true);
  // Set again on mount: a development build mounts every component twice.
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const submit = async (problem: string | null, save: () => Promise<unknown>) => {
    if (busy.current) return;
    if (problem !== null) {
      setError(problem);
      return;
    }
    busy.current = true;
    setSaving(true);
    try {
      await save();
      if (open.current) onClose();
    } catch (failure) {
      setError(frenchError(errorMessage(failure)));
    } finally {
      busy.current = false;
      setSaving(false);
    }
  };

  return { saving, error, submit };
}
