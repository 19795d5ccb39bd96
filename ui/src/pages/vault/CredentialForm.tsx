// The modal form that adds a credential. The save runs on even when the form is closed meanwhile.
import { useState } from 'react';
import { fieldClass } from '../../lib/formStyles';
import { FormField, ModalForm } from '../../lib/ModalForm';
import { useFormSave } from '../../lib/useFormSave';
import { CREDENTIAL_REQUIRED_TEXT, credentialToSave, type CredentialSave } from './credentialFields';
import { CredentialPasswordField } from './CredentialPasswordField';

export interface CredentialFormProps {
  onSave: (fields: CredentialSave) => Promise<unknown>;
  onClose: () => void;
}

export function CredentialForm({ onSave, onClose }: CredentialFormProps) {
  const [label, setLabel] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [url, setUrl] = useState('');
  const [shown, setShown] = useState(false);
  const { saving, error, submit: save } = useFormSave(onClose);

  const submit = () => {
    const fields = credentialToSave({ label, username, password, url });
    void save(fields === null ? CREDENTIAL_REQUIRED_TEXT : null, () => onSave(fields!));
  };

  const text = (testId: string, value: string, placeholder: string, onChange: (text: string) => void, autoFocus = false) => (
    <input
      data-testid={testId}
      autoFocus={autoFocus}
      value={value}
      placeholder={placeholder}
      onChange={(e) => onChange(e.target.value)}
      className={fieldClass}
    />
  );

  return (
    <ModalForm
      testId="credential-form"
      title="Nouveau credential"
      className="w-[420px]"
      error={error}
      saving={saving}
      submitLabel="Enregistrer"
      submitTestId="credential-submit"
      onSubmit={submit}
      onClose={onClose}
    >
      <FormField label="Nom / Label">{text('credential-label', label, 'ex: GitHub, Vercel...', setLabel, true)}</FormField>
      <FormField label="Nom d'utilisateur">{text('credential-username', username, 'email ou login', setUsername)}</FormField>
      <FormField label="Mot de passe">
        <CredentialPasswordField
          testId="credential-password"
          placeholder="••••••••"
          shown={shown}
          onChange={setPassword}
          onToggleShown={() => setShown((s) => !s)}
        />
      </FormField>
      <FormField label="URL (optionnel)">{text('credential-url', url, 'https://...', setUrl)}</FormField>
    </ModalForm>
  );
}
