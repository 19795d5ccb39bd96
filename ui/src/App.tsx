export default function App() {
  return (
    <main className="flex h-full items-center justify-center">
      <h1 className="text-lg font-semibold">Brimel</h1>
    </main>
  );
}
