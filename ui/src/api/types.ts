// Records as the native core writes them. Keys are kept exactly as they arrive: snake_case for the
// stored records, camelCase for delivery rows and the import and export results. Times are
// milliseconds since the Unix epoch; optional values arrive as null.

export interface Clip {
  id: string;
  content: string;
  content_type: string;
  project_id: string | null;
  source_app: string | null;
  source_url: string | null;
  tags: string[];
  is_starred: boolean;
  created_at: number;
  is_secret: boolean;
  expires_at: number | null;
  summary: string | null;
}

export interface Project {
  id: string;
  name: string;
  color: string;
  created_at: number;
  updated_at: number;
}

export interface Rule {
  id: string;
  name: string;
  pattern: string;
  action_type: string;
  action_value: string;
  is_active: boolean;
}

export interface Webhook {
  id: string;
  name: string;
  url: string;
  project_id: string | null;
  content_types: string[];
  is_active: boolean;
  created_at: number;
}

export interface VaultItem {
  id: number;
  title: string;
  content: string;
  folder: string;
  shortcut: string | null;
  type: string;
  created_at: number;
  updated_at: number;
}

/** A stored credential; it never carries the password. */
export interface Credential {
  id: string;
  label: string;
  username: string | null;
  url: string | null;
  project_id: string | null;
}

export interface NotionPage {
  id: string;
  title: string;
  url: string;
}

export type DeliveryStatus = 'pending' | 'delivered' | 'dead';

export interface WebhookDelivery {
  id: string;
  webhookId: string | null;
  clipId: string | null;
  url: string;
  status: DeliveryStatus | string;
  attempt: number;
  maxAttempts: number;
  statusCode: number | null;
  errorMessage: string | null;
  nextRetryAt: number | null;
  createdAt: number;
  updatedAt: number;
}

/** What one sync pull did: the rows stored as clips, the rows that did not open under the sync key. */
export interface SyncPullReport {
  stored: number;
  unreadable: number;
}

export interface DeliveryStats {
  pending: number;
  delivered: number;
  dead: number;
}

/** A label and its count, as in the statistics lists. */
export type CountPair = [string, number];

/** The statistics object; read loosely, the page only renders what it finds. */
export interface ClipStats {
  total?: number;
  today?: number;
  this_week?: number;
  this_month?: number;
  total_chars?: number;
  by_type?: CountPair[];
  by_day?: CountPair[];
  by_project?: CountPair[];
  [key: string]: unknown;
}

export interface Classification {
  content_type: string;
  tags: string[];
  suggested_project: string | null;
}

export interface Translation {
  original_lang: string;
  translation: string;
}

export interface UpdateInfo {
  available: boolean;
  version: string | null;
  current: string;
  error: string | null;
}

export interface OgPreview {
  description: string | null;
  image: string | null;
  site_name: string | null;
  title: string | null;
}

export interface EspansoImportResult {
  imported: number;
  skippedDynamic: number;
  skippedDuplicate: number;
  skippedInvalid: number;
  warnings: string[];
}

/** The manifest of a bundle; its keys are the bundle's own and are shown as they come. */
export type BundleManifest = Record<string, unknown>;

export interface BundleExportResult {
  filename: string;
  dataBase64: string;
  manifest: BundleManifest;
}

export interface BundleImportResult {
  clipsImported: number;
  clipsSkipped: number;
  clipsUpdated: number;
  projectsImported: number;
  vaultItemsImported: number;
  /** Snippets stored already (equal in title, folder, content and type), or whose shortcut was taken. */
  vaultItemsSkipped: number;
  /** Snippets stored already that took the bundle's shortcut and update time. */
  vaultItemsUpdated: number;
  rulesImported: number;
  /** Rules that were on and that the import switched off: their pattern or action changed. */
  rulesDisabled: number;
  webhooksImported: number;
  /** Webhooks that were on and that the import switched off: their address or what they receive changed. */
  webhooksDisabled: number;
  manifest: BundleManifest;
}

export type MergeStrategy = string;
