import { PagePlaceholder } from '../PagePlaceholder';

export function ProjectsPage() {
  return <PagePlaceholder page="projects" />;
}
